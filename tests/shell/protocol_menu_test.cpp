// The download and upload protocol menus.
#include "shell/protocol_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "console/console_headless.h"
#include "kit/screen_kit.h"
#include "os/dos_scripted.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace tarv::shell {
namespace {

// `n` download entries named E1.., each a program P1.. run at once (kind L).
void AddPrograms(World& w, int n, TransferDirection d = kDownload) {
  // Entry k runs program Pk, so the path of the launched program tells which entry was chosen. The
  // word after it is an argument the tests can look for unchanged.
  for (int k = 1; k <= n; ++k)
    w.Add(d, "E" + std::to_string(k), "L", "P" + std::to_string(k) + " arg");
}

// The program object as the shell's start-up leaves it, with the main menu
// drawn: a protocol menu built on it opens where PgDn or PgUp opens it.
ShellProgram& AtTheMainMenu(World& w) {
  // The configuration has to be loaded before the drawing, which reads it. The returned reference
  // points into w, so w must outlive its use.
  w.LoadProgram();
  DrawMainMenu(w.program.config);
  return w.program;
}

// The program the run started, or "" when none ran.
std::string Launched(const World& w) { return w.dos.runs.empty() ? "" : w.dos.runs[0].path; }

// The box is 36 cells wide, columns 14 to 49, and each of these helpers builds one such row. Here
// that is 6 cells of left frame, 24 dashes and 6 cells of right frame.
std::string InnerTop() { return " ■ │ ┌" + Repeat("─", 24) + "┐ │ ■ "; }
std::string InnerBottom() { return " ■ │ └" + Repeat("─", 24) + "┘ │ ■ "; }
std::string Top() { return "   ┌" + Repeat("─", 28) + "┐   "; }
std::string Bottom() { return "   └" + Repeat("─", 28) + "┘   "; }
// On the screen the letter stands in column 21, the name in 24 to 43 and the inner edge in 44. A
// name may have at most 20 bytes: the pad length is unsigned, so a longer name would wrap it to a
// huge count and the string constructor would throw.
std::string EntryRow(char letter, const std::string& name) {
  std::string padded = name + std::string(20 - name.size(), ' ');
  return std::string(" ■ │ │ ") + letter + ") " + padded + "│ │ ■ ";
}

TEST(ProtocolMenu, DownloadBoxCellByCell) {
  World w;
  w.Add(kDownload, "Zmodem", "S", "rz %1");
  w.Add(kDownload, "Ymodem", "S", "rb %1");
  w.Add(kDownload, "Kermit", "S", "kermit %1");
  ProtocolMenu menu(AtTheMainMenu(w), kDownload);
  // With no keys to send, Drive draws the menu and returns while it is still open.
  ASSERT_TRUE(w.Drive(menu, {}).stays());

  // The frame takes five rows above the entries and two below, so entry k is on row 5 + k and
  // three entries end the box on row 10.
  const std::vector<std::string> rows = {
      Top(),
      InnerTop(),
      " ■ │ │ Download Protocols     │ │ ■ ",
      InnerBottom(),
      InnerTop(),
      EntryRow('a', "Zmodem"),
      EntryRow('b', "Ymodem"),
      EntryRow('c', "Kermit"),
      InnerBottom(),
      Bottom(),
  };
  // Columns 14 and 49 are blank in every row, so the text alone cannot show that the box's
  // background reaches them. The two colour checks do.
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = 1 + static_cast<int>(i);
    EXPECT_EQ(Row(row, 14, 49), rows[i]) << "row " << row;
    EXPECT_EQ(At(14, row).bg, 5) << "row " << row;
    EXPECT_EQ(At(49, row).bg, 5) << "row " << row;
  }
  // Drawn over the main menu without clearing it.
  EXPECT_EQ(Row(11, 50, 55), "│ │ ■ ");
  // Row 11 is the first one below the box and column 50 the first one to its right, so these cells
  // must still be the main menu's.
  EXPECT_EQ(Row(11, 15, 17), " ■ ");
  EXPECT_EQ(At(50, 5).bg, 0);

  struct Colour {
    int col, row, fg, bg;
    const char* what;
  };
  // Top and left edges are in colour 15, right and bottom edges in 0, for the outer and the inner
  // boxes alike. The highlight covers the letter, its bracket and blank, and the padded name: 3 +
  // 20 = 23 cells, columns 21 to 43.
  for (Colour c : std::vector<Colour>{
           {17, 1, 15, 5, "top edge"},
           {45, 1, 15, 5, "top edge's last dash"},
           {46, 1, 0, 5, "top right corner"},
           {15, 2, 0, 5, "shadow square"},
           {17, 2, 15, 5, "left edge"},
           {19, 2, 15, 5, "inner top left"},
           {44, 2, 0, 5, "inner top right"},
           {21, 3, 14, 5, "title (header colour)"},
           {38, 3, 14, 5, "title's last letter"},
           {39, 3, 0, 5, "title's tail"},
           {19, 4, 15, 5, "inner bottom left"},
           {20, 4, 0, 5, "inner bottom"},
           {20, 6, 15, 5, "before the highlight"},
           {21, 6, 9, 3, "highlighted letter"},
           {43, 6, 9, 3, "highlighted name's end"},
           {44, 6, 0, 5, "after the highlight"},
           {21, 7, 8, 5, "letter (item colour)"},
           {24, 7, 8, 5, "name (item colour)"},
           {44, 7, 0, 5, "edge after a name"},
           {17, 10, 15, 5, "bottom left corner"},
           {18, 10, 0, 5, "bottom edge"},
       }) {
    EXPECT_EQ(At(c.col, c.row).fg, c.fg) << c.what;
    EXPECT_EQ(At(c.col, c.row).bg, c.bg) << c.what;
  }
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST(ProtocolMenu, ControlBytesInANameStayInTheirCells) {
  // A hand-made file can hold a backspace, a bell or a carriage return in a
  // name; each is one cell like any other byte.
  World w;
  // The name starts in column 24, so the backspaces belong in 26 and 27, the carriage return in
  // 28, the bell in 29 and the X in 30.
  w.Add(kUpload, "AB\b\b\r\aXY", "S", "sz %1");
  ProtocolMenu menu(AtTheMainMenu(w), kUpload);
  // With a single entry Down wraps onto that same entry, so the menu has also handled a key on
  // this name before the cells are read.
  ASSERT_TRUE(w.Drive(menu, {Key::Down.code()}).stays());
  // A carriage return that was obeyed would send the X and Y back to the start of a line, away
  // from their cells and possibly over this frame.
  EXPECT_EQ(Row(6, 14, 20), " ■ │ │ ");
  EXPECT_EQ(Screen().At(24, 6).ch, 'A');
  EXPECT_EQ(Screen().At(26, 6).ch, 8);
  EXPECT_EQ(Screen().At(29, 6).ch, 7);
  EXPECT_EQ(Screen().At(30, 6).ch, 'X');
  EXPECT_EQ(Row(6, 44, 49), "│ │ ■ ");
  // Adding the two counts catches a bell whether it is still pending in the screen or has already
  // reached the console.
  EXPECT_EQ(Screen().bells_pending + w.con.bells, 0);
}

// The upload menu has its own colours: background 3, title 13 and highlight 6, where the download
// menu has 5, 14 and 3. One entry on row 6 puts the bottom edge on row 8.
TEST(ProtocolMenu, UploadBoxTitleAndColours) {
  World w;
  w.Add(kUpload, "Zmodem", "S", "sz %1");
  ProtocolMenu menu(AtTheMainMenu(w), kUpload);
  ASSERT_TRUE(w.Drive(menu, {}).stays());
  EXPECT_EQ(Row(3, 14, 49), " ■ │ │ Upload Protocols       │ │ ■ ");
  EXPECT_EQ(Row(6, 14, 49), EntryRow('a', "Zmodem"));
  EXPECT_EQ(Row(8, 14, 49), Bottom());
  EXPECT_EQ(At(21, 3).fg, 13);
  EXPECT_EQ(At(14, 1).bg, 3);
  EXPECT_EQ(At(21, 6).bg, 6);
  EXPECT_EQ(At(21, 6).fg, 9);
}

TEST(ProtocolMenu, LettersLaunchAtOnce) {
  struct Case {
    std::vector<int> keys;
    const char* launched;
  };
  // The launching cases need no Esc because running an L entry ends the shell. In the last case D
  // is one past the third entry, @ is the character just before A, and 1 is no letter, so the menu
  // stays open; the first Esc leaves it and the second ends the shell.
  for (const Case& c : std::vector<Case>{
           {{Key::PgDn.code(), 'c'}, "P3"},
           {{Key::PgDn.code(), 'C'}, "P3"},
           {{Key::PgDn.code(), 'a'}, "P1"},
           {{Key::PgDn.code(), Key::Down.code(), 'A'}, "P1"},  // the highlight does not count
           {{Key::PgDn.code(), 'D', '@', '1', Key::Esc.code(), Key::Esc.code()}, ""},
       }) {
    // A fresh World for each case makes runs[0] the first program of that case and not of an
    // earlier one.
    World w;
    AddPrograms(w, 3);
    w.Keys(c.keys);
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.launched);
    EXPECT_EQ(Launched(w), c.launched);
  }
}

TEST(ProtocolMenu, ArrowsWrapAround) {
  struct Case {
    int entries;
    std::vector<int> keys;
    const char* launched;
  };
  const int Up = Key::Up.code(), Down = Key::Down.code(), Enter = Key::Enter.code();
  // The selection starts on entry 1. Up, Up, Down goes 1, 3, 2, 3 and so launches P3; three Downs
  // go 2, 3, 1 and launch P1. A lone entry wraps onto itself.
  for (const Case& c : std::vector<Case>{
           {3, {Up, Enter}, "P3"},
           {3, {Down, Down, Down, Enter}, "P1"},
           {3, {Down, Enter}, "P2"},
           {3, {Up, Up, Down, Enter}, "P3"},
           {1, {Up, Enter}, "P1"},
           {1, {Down, Down, Enter}, "P1"},
       }) {
    World w;
    AddPrograms(w, c.entries);
    w.Keys({Key::PgDn.code()});
    // Scripted keys add up over several calls, so PgDn comes first and opens the menu for the keys
    // of the case.
    w.Keys(c.keys);
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.launched);
    EXPECT_EQ(Launched(w), c.launched);
  }
  // The highlight moves with the selection.
  World w;
  AddPrograms(w, 3);
  ProtocolMenu menu(AtTheMainMenu(w), kDownload);
  ASSERT_TRUE(w.Drive(menu, {Key::Up.code()}).stays());
  EXPECT_EQ(menu.selected(), 3);
  EXPECT_EQ(At(21, 8).bg, 3);
  // The line the highlight left must go back to the item colours and keep its text over all 23
  // cells.
  EXPECT_EQ(At(21, 6).bg, 5);
  EXPECT_EQ(At(21, 6).fg, 8);
  EXPECT_EQ(Row(6, 21, 43), "a) E1                  ");
}

TEST(ProtocolMenu, ArrowsWrapBetweenTheFirstAndTheLastShownEntry) {
  struct Case {
    int entries;  // in the file; at most 18 are shown
    std::vector<int> keys;
    int selected;
  };
  const int Up = Key::Up.code(), Down = Key::Down.code();
  // The wrap point is the number of entries on the screen, not the number in the file. With 20
  // entries Up goes from 1 to 18, 17 Downs reach 18, and one more returns to 1.
  const std::vector<Case> cases = {
      {1, {Up}, 1},
      {1, {Down}, 1},
      {2, {Up}, 2},
      {2, {Down}, 2},
      {2, {Down, Down}, 1},
      {2, {Up, Up}, 1},
      {18, {Up}, 18},
      {18, {Up, Down}, 1},
      {18, tarv::testing::Times(Down, 17), 18},
      {18, tarv::testing::Times(Down, 18), 1},
      {20, {Up}, 18},
      {20, {Up, Up}, 17},
      {20, tarv::testing::Times(Down, 17), 18},
      {20, tarv::testing::Times(Down, 18), 1},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.entries) + " entries, " + std::to_string(c.keys.size()) + " keys";
    World w;
    AddPrograms(w, c.entries);
    ProtocolMenu menu(AtTheMainMenu(w), kDownload);
    ASSERT_TRUE(w.Drive(menu, c.keys).stays()) << what;
    EXPECT_EQ(menu.selected(), c.selected) << what;
    const int shown = c.entries < 18 ? c.entries : 18;
    for (int k = 1; k <= shown; ++k) {
      // Checking both ends of each line catches a highlight that is too short as well as one left
      // behind on an earlier line.
      const int bg = k == c.selected ? 3 : 5;
      EXPECT_EQ(At(21, 5 + k).bg, bg) << what << ": line " << k;
      EXPECT_EQ(At(43, 5 + k).bg, bg) << what << ": end of line " << k;
    }
    // No line past the shown ones was drawn over the box's bottom.
    EXPECT_EQ(Row(6 + shown, 14, 49), InnerBottom()) << what;
    EXPECT_EQ(Row(7 + shown, 14, 49), Bottom()) << what;
    // Enter launches the entry the highlight is on.
    EXPECT_TRUE(menu.OnKey(Key::Enter).ends()) << what;
    EXPECT_EQ(Launched(w), "P" + std::to_string(c.selected)) << what;
  }
}

TEST(ProtocolMenu, ALetterLaunchesWithoutMovingTheHighlight) {
  // What the letter launched shows its message over the menu; the menu
  // under it keeps the highlight where the arrows left it.
  World w;
  // A Q entry answers with a message instead of running its program.
  for (const char* name : {"E1", "E2", "E3"}) w.Add(kDownload, name, "Q", "p %1");
  ProtocolMenu menu(AtTheMainMenu(w), kDownload);
  // The message reads a key of its own, and by then the script is empty. The exception therefore
  // leaves Drive with the message still on the screen, where its cells can be read.
  EXPECT_THROW(w.Drive(menu, {Key::Down.code(), 'c'}), KeyScriptExhausted);  // the message waits
  EXPECT_EQ(Row(10, 12, 58), "Protocol Unavailable For Transfer. Press Enter.");
  // The entries take rows 6 to 8, clear of the message on row 10, so their colours can still be
  // checked.
  EXPECT_EQ(At(21, 6).bg, 5);
  EXPECT_EQ(At(21, 7).bg, 3) << "b) keeps the highlight";
  EXPECT_EQ(At(21, 8).bg, 5) << "c) was never highlighted";
}

TEST(ProtocolMenu, EachMenuHasItsOwnLeaveKey) {
  struct Case {
    const char* what;
    TransferDirection d;
    std::vector<int> keys;
    const char* launched;
  };
  // Enter is the probe in each case: in an open protocol menu it launches P1, on the main menu it
  // launches nothing. The list of runs thus tells which menu was open, and where nothing ran a
  // last Esc ends the shell.
  for (const Case& c : std::vector<Case>{
           {"PgDn stays in the download menu",
            kDownload,
            {Key::PgDn.code(), Key::PgDn.code(), Key::Enter.code()},
            "P1"},
           {"PgUp leaves the download menu",
            kDownload,
            {Key::PgDn.code(), Key::PgUp.code(), Key::Enter.code(), Key::Esc.code()},
            ""},
           {"PgUp and Space stay in the upload menu",
            kUpload,
            {Key::PgUp.code(), Key::PgUp.code(), ' ', Key::Enter.code()},
            "P1"},
           {"PgDn leaves the upload menu",
            kUpload,
            {Key::PgUp.code(), Key::PgDn.code(), Key::Enter.code(), Key::Esc.code()},
            ""},
           {"Esc leaves either",
            kUpload,
            {Key::PgUp.code(), Key::Esc.code(), Key::Enter.code(), Key::Esc.code()},
            ""},
       }) {
    World w;
    AddPrograms(w, 1, c.d);
    w.Keys(c.keys);
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.what);
    EXPECT_EQ(Launched(w), c.launched) << c.what;
    // The upload menu's Space revised nothing.
    if (!w.dos.runs.empty()) {
      EXPECT_EQ(w.dos.runs[0].args, std::vector<std::string>{"arg"}) << c.what;
    }
  }
  // Leaving draws the main menu again.
  World w;
  AddPrograms(w, 1);
  w.Keys({Key::PgDn.code(), Key::PgUp.code()});
  ASSERT_TRUE(w.Run().keys_ran_out);
  EXPECT_EQ(Row(8, 15, 55), " ■ │ │ Main Menu                   │ │ ■ ");
  // The protocol box had its top edge on row 1, so a blank row proves that it was cleared and not
  // just partly covered.
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

TEST(ProtocolMenu, RevisionEditsTheLineWithoutItsBlanks) {
  World w;
  w.Add(kDownload, "Zmodem", "L", "P1 one");
  w.Add(kDownload, "Ymodem", "L", "P2 two");
  w.Keys({Key::PgDn.code(), Key::Down.code(), ' '});
  ASSERT_TRUE(w.Run().keys_ran_out);
  // The name is padded to 20 cells before the dashes, which keeps the header 80 wide: 36 + 43 + 1.
  EXPECT_EQ(Row(3), "┌─┤ Revising: Ymodem               ├" + Repeat("─", 43) + "┐");
  EXPECT_EQ(Row(5), "│P2 two" + std::string(72, ' ') + "│");
  EXPECT_EQ(Row(6), "└" + Repeat("─", 78) + "┘");
  EXPECT_EQ(At(2, 5).fg, 0);
  EXPECT_EQ(At(2, 5).bg, 7);
  // The text starts in column 2 and has 6 characters, so the cursor stands in 2 + 6 = 8. Had the
  // blanks that pad the stored line to 78 come along, it would be at the far end of the field.
  EXPECT_EQ(Screen().AbsCursorColumn(), 8);
  EXPECT_EQ(Screen().AbsCursorRow(), 5);
  EXPECT_TRUE(Screen().cursor_visible);
}

TEST(ProtocolMenu, RevisedLineRunsForThisRunOnly) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* program;
    std::vector<std::string> args;
  };
  // The cursor starts at the end of "P1 one", so typing adds to it: a blank and "two" give a
  // second argument, a bare y makes "oney". Home and three Dels remove "P1 ", and the old argument
  // becomes the program.
  for (const Case& c : std::vector<Case>{
           {"Enter", {' ', 't', 'w', 'o', Key::Enter.code()}, "P1", {"one", "two"}},
           {"Esc still stores and launches", {'y', Key::Esc.code()}, "P1", {"oney"}},
           {"program cut off",
            {Key::Home.code(), Key::Del.code(), Key::Del.code(), Key::Del.code(),
             Key::Enter.code()},
            "one",
            {}},
       }) {
    World w;
    w.Add(kDownload, "Zmodem", "L", "P1 one");
    w.Keys({Key::PgDn.code(), ' '});
    w.Keys(c.keys);
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.what);
    ASSERT_EQ(w.dos.runs.size(), 1u) << c.what;
    EXPECT_EQ(w.dos.runs[0].path, c.program) << c.what;
    EXPECT_EQ(w.dos.runs[0].args, c.args) << c.what;
    // The revised line is padded back to its fixed 78 characters. The protocol tables count from
    // 1, so the first entry is [1].
    EXPECT_EQ(w.program.config.DownloadProtocols[1].CommandLine.size(), 78u) << c.what;
    // The file keeps its line: the next start-up has it back.
    EXPECT_NE(w.dos.Content("C:\\WORK\\tarv.dat").find("\r\nP1 one\r\n"), std::string::npos)
        << c.what;
  }
}

TEST(ProtocolMenu, MoreThan18EntriesShowTheFirst18) {
  World w;
  AddPrograms(w, 20);  // only a hand-made file holds this many
  ProtocolMenu menu(AtTheMainMenu(w), kDownload);
  ASSERT_TRUE(w.Drive(menu, {}).stays());
  // Five rows of frame above and two below leave 25 - 7 = 18 rows for entries, lettered a to r.
  EXPECT_EQ(menu.count(), 18);
  EXPECT_EQ(Row(1, 14, 49), Top());  // nothing scrolled
  EXPECT_EQ(Row(6, 14, 49), EntryRow('a', "E1"));
  EXPECT_EQ(Row(23, 14, 49), EntryRow('r', "E18"));
  EXPECT_EQ(Row(24, 14, 49), InnerBottom());
  EXPECT_EQ(Row(25, 14, 49), Bottom());
  // The box covers columns up to 49 and with them the first three characters of the credits, which
  // begin in column 47.
  EXPECT_EQ(Row(25, 50, 80), std::string(kCreditsText).substr(3));

  struct Case {
    std::vector<int> keys;
    const char* launched;
  };
  // The letters s and t would belong to entries 19 and 20. They must do nothing, so the two Escs
  // still find the menu and then the shell to leave.
  for (const Case& c : std::vector<Case>{{{'r'}, "P18"},
                                         {{Key::Up.code(), Key::Enter.code()}, "P18"},
                                         {{'s', 't', Key::Esc.code(), Key::Esc.code()}, ""}}) {
    World v;
    AddPrograms(v, 20);
    v.Keys({Key::PgDn.code()});
    v.Keys(c.keys);
    Ending o = v.Run();
    v.ExpectCleanEnd(o, c.launched);
    EXPECT_EQ(Launched(v), c.launched);
  }
}

TEST(ProtocolMenu, NegativeCountShowsAnEmptyTable) {
  World w;
  w.cfg.DownCount = -1;  // a hand-made file; the loader keeps it
  ProtocolMenu menu(AtTheMainMenu(w), kDownload);
  ASSERT_TRUE(w.Drive(menu, {' '}).stays());
  // The placeholder counts as one entry, so the box has the height of a menu with a single line.
  EXPECT_EQ(Row(6, 14, 49), EntryRow('a', "File Is Empty."));
  EXPECT_EQ(Row(8, 14, 49), Bottom());
  // The revision box has its header on row 3 from column 1, left of the menu, so blanks here show
  // that it never opened.
  EXPECT_EQ(Row(3, 3, 12), "          ");  // Space revised nothing

  // Enter and a close the menu without running anything, so one Esc is enough to end the shell.
  // The int{} around the characters gives the list a single element type, without which it could
  // not be deduced.
  for (int k : {Key::Enter.code(), int{'a'}, int{' '}}) {
    World v;
    v.cfg.DownCount = -1;
    v.Keys({Key::PgDn.code(), k, Key::Esc.code()});
    if (k == ' ') v.Keys({Key::Esc.code()});  // Space leaves the menu open
    Ending o = v.Run();
    v.ExpectCleanEnd(o, std::to_string(k));
    EXPECT_TRUE(v.dos.runs.empty()) << k;
  }
}

TEST(ProtocolMenu, EmptyTableEntryLaunchesNothing) {
  World w;  // no download entries: "File Is Empty."
  // Enter on the placeholder already returns to the main menu, which is why a single Esc follows.
  w.Keys({Key::PgDn.code(), Key::Enter.code(), Key::Esc.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_TRUE(w.dos.runs.empty());
}

TEST(ProtocolMenu, EscInTheFileFieldLandsOnTheMainMenu) {
  // Were it the download menu, the second Esc would leave it and the program
  // would then wait for a key that never comes.
  World w;
  w.Add(kDownload, "Zmodem", "S", "rz %1");
  // Enter opens the file field and the a puts text in it, so the first Esc abandons a name that is
  // not empty and the second ends the shell.
  w.Keys({Key::PgDn.code(), Key::Enter.code(), 'a', Key::Esc.code(), Key::Esc.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_TRUE(w.dos.runs.empty());
}

}  // namespace
}  // namespace tarv::shell
