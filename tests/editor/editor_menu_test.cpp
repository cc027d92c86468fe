// Start-up, the main menu, the exit dialog and the closing sequence.
#include <gtest/gtest.h>

#include <vector>

#include "editor_fixture.h"
#include "kit/screen_kit.h"

namespace tarv::editor {
namespace {

using MenuTest = EditorTest;

// The main menu's highlighted item, read from the screen: the one label
// whose first cell is on blue.
int HighlightedItem() {
  // The result is 0 when no label is lit and -1 when two or more are: a second lit label turns the
  // count to -1, and a third leaves it there. A test that expects item 1 to 5 therefore also
  // checks that no other label is on blue.
  int found = 0;
  for (int item = 1; item <= 5; ++item)
    if (Screen().At(5, item + 6).bg == 1) found = found == 0 ? item : -1;
  return found;
}

TEST_F(MenuTest, MissingFileWaitsForEnterOnly) {
  // None of these keys is Enter. RunUntilKeysRunOut fails if the editor ends any other way, so
  // reaching the checks shows that it was still waiting for a key.
  con.Keys({'a', Key::Esc.code(), Key::Up.code(), Key::F(1).code(), ' '});
  RunUntilKeysRunOut();
  const std::string message = "Config File Not Found. Creating A New One. Press Enter.";
  // Row takes the row, then the first and last column. The message starts in column 12 and has 55
  // characters, so the last column is 11 + 55 = 66.
  EXPECT_EQ(Row(10, 12, 11 + static_cast<int>(message.size())), message);
  EXPECT_EQ(Row(1), std::string(80, ' ')) << "the main menu came too early";
}

TEST_F(MenuTest, MissingFileStartsWithDefaultsAndNWritesNothing) {
  // The 'x' is swallowed by the message, Enter goes on to the main menu, '5' opens the exit
  // dialog, and 'n' with Enter leaves without saving.
  con.Keys({'x', Key::Enter.code(), '5', 'n', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(report, "");
  const ConfigRecord& c = program.config;
  EXPECT_EQ(c.MainMenuColors, (MenuColors{1, 15, 14, 15, 12}));
  EXPECT_EQ(c.DownloadMenuColors, (MenuColors{13, 8, 14, 9, 13}));
  EXPECT_EQ(c.UploadMenuColors, (MenuColors{11, 8, 13, 9, 11}));
  EXPECT_EQ(c.DownCount, 0);
  // Entry 18 is the last of the table. It holds 78 blanks rather than an empty string although the
  // count is 0, so unused rows are padded too.
  EXPECT_EQ(c.DownloadProtocols[18].CommandLine, std::string(78, ' '));
  EXPECT_FALSE(ConfigExists());
}

TEST_F(MenuTest, OpeningMessageStandsOneSecondBeforeTheFileIsRead) {
  // Stands in for the fixture's OS services to note the console's clock and row 10 at the moment
  // the file is opened. Both are taken before the call goes on to ScriptedDos, because the message
  // may be gone by the time the run ends.
  struct WatchedDos : ScriptedDos {
    HeadlessConsole* con = nullptr;
    int64_t opened_at = -1;
    std::string row10;
    int OpenRead(const std::string& name, std::unique_ptr<LineReader>& out) override {
      opened_at = con->now_ms;
      row10 = HeadlessConsole::Row(10, 12, 49);
      return ScriptedDos::OpenRead(name, out);
    }
  } watched;
  // The pointer must be set before the editor runs, since OpenRead reads the clock through it. The
  // file is added to this object directly because WriteConfig would put it into the fixture's own
  // dos.
  watched.con = &con;
  watched.AddFile("C:\\TARV.DAT", SerializeConfig(SampleConfig()));
  Use(watched);
  RunUntilKeysRunOut();
  EXPECT_EQ(watched.opened_at, 1000);
  EXPECT_EQ(watched.row10, "Opening and Reading Configuration File");
  // The 12 characters of the name come back padded to 20. Upload row 5 lies beyond the sample's
  // count of 1 and its kind is one blank, not an empty string.
  EXPECT_EQ(program.config.DownloadProtocols[2].Name, "Ymodem Batch        ");
  EXPECT_EQ(program.config.UploadProtocols[5].Kind, " ");
}

TEST_F(MenuTest, MainMenuScreen) {
  WriteConfig(SampleConfig());
  RunUntilKeysRunOut();
  EXPECT_EQ(Row(1, 1, 61), "┌" + Rep("─", 58) + "┐ ");
  // Colours takes the row, the first and last column, then foreground and background. The frame is
  // white (15) on its top and left edges and black (0) on its right and bottom ones, so the corner
  // cells decide where one colour ends and the other starts.
  EXPECT_TRUE(Colours(1, 1, 59, 15, 5));
  EXPECT_TRUE(Colours(1, 60, 60, 0, 5));
  EXPECT_EQ(Row(2, 1, 60), "│ ┌" + Rep("─", 20) + "┐" + Rep(" ", 35) + "│");
  EXPECT_EQ(Row(3, 1, 60), "│ │ Main Menu" + Rep(" ", 10) + "│" + Rep(" ", 35) + "│");
  EXPECT_TRUE(Colours(3, 5, 13, 7, 5));
  EXPECT_TRUE(Colours(3, 14, 60, 0, 5));
  EXPECT_EQ(Row(4, 1, 60), "│ └" + Rep("─", 20) + "┘" + Rep(" ", 35) + "│");
  EXPECT_TRUE(Colours(4, 1, 3, 15, 5));
  EXPECT_TRUE(Colours(4, 4, 60, 0, 5));
  EXPECT_EQ(Row(5, 1, 60), "│ ┌" + Rep("─", 54) + "┐ │");
  EXPECT_TRUE(Colours(5, 1, 57, 15, 5));
  EXPECT_TRUE(Colours(5, 58, 60, 0, 5));
  EXPECT_EQ(Row(6, 1, 60), "│ │" + Rep(" ", 54) + "│ │");
  EXPECT_TRUE(Colours(6, 1, 57, 15, 5));
  EXPECT_EQ(Row(7, 1, 60), "│ │ 1) General Configuration" + Rep(" ", 29) + "│ │");
  EXPECT_EQ(Row(11, 1, 20), "│ │ 5) Exit Program ");
  EXPECT_EQ(Row(12, 1, 60), "│ │" + Rep(" ", 54) + "│ │");
  EXPECT_EQ(Row(13, 1, 60), "│ └" + Rep("─", 54) + "┘ │");
  EXPECT_TRUE(Colours(13, 1, 3, 15, 5));
  EXPECT_TRUE(Colours(13, 4, 60, 0, 5));
  EXPECT_EQ(Row(14, 1, 60), "└" + Rep("─", 58) + "┘");
  EXPECT_TRUE(Colours(14, 1, 1, 15, 5));
  EXPECT_TRUE(Colours(14, 2, 60, 0, 5));
  // The highlight is as wide as the label, the other labels black on magenta.
  EXPECT_TRUE(Colours(7, 5, 28, 14, 1));
  EXPECT_TRUE(Colours(7, 29, 57, 0, 5));
  EXPECT_TRUE(Colours(11, 5, 19, 0, 5));
  EXPECT_TRUE(Colours(8, 1, 4, 15, 5));
  EXPECT_TRUE(Background(1, 61, 80, 0));
  EXPECT_TRUE(Background(15, 1, 80, 0));
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_TRUE(Background(24, 1, 80, 0));
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  // The credits run from column 47 to the last column, so kCreditsText must fill exactly 34
  // columns for this to hold.
  EXPECT_EQ(Row(25, 47, 80), kCreditsText);
  EXPECT_TRUE(Colours(25, 1, 80, 0, 7));
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST_F(MenuTest, HighlightMovesWithWrapAndOnlyOnArrows) {
  // Five Downs from item 1 pass 2, 3, 4 and 5 and wrap to 1. 'P' and 'H' are in the last case
  // because their codes, 80 and 72, are the second codes of the PC's Down and Up keys: as plain
  // letters they must not move the highlight.
  struct Case {
    std::vector<int> keys;
    int item;
  } cases[] = {
      {{Key::Up.code()}, 5},
      {{Key::Down.code()}, 2},
      {{Key::Up.code(), Key::Down.code()}, 1},
      {{Key::Down.code(), Key::Down.code(), Key::Down.code(), Key::Down.code(), Key::Down.code()},
       1},
      {{Key::Up.code(), Key::Up.code()}, 4},
      {{Key::Esc.code(), Key::Esc.code()}, 1},
      {{'P', 'H', 'x', Key::PgDn.code(), Key::Tab.code(), '0', '6'}, 1},
  };
  for (const Case& c : cases) {
    StartAtMainMenu(SampleConfig());
    // This menu is a new object that starts on item 1; StartAtMainMenu drew the screen with a
    // temporary one. Driving it directly, without RunEditor, lets the test compare item() with
    // what the screen shows.
    EditorMainMenu menu(program);
    DriveOpen(menu, c.keys);
    EXPECT_EQ(HighlightedItem(), c.item) << "keys " << ::testing::PrintToString(c.keys);
    EXPECT_EQ(menu.item(), c.item);
    EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  }
}

// Keeps the cells of the last two presentations, to tell which cells a key
// changed: what the presenter sends.
struct ChangeRecorder : HeadlessConsole {
  // Both hold the screen row by row, so the cell at a column and row has the index (row - 1) *
  // kColumns + column - 1. They stay empty until the first presentation, and `before` until the
  // second.
  std::vector<Cell> before, now;
  void Present(TextScreen& screen) override {
    before = now;
    now.clear();
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) now.push_back(screen.At(c, r));
    HeadlessConsole::Present(screen);
  }
};

TEST_F(MenuTest, MovingChangesOnlyTheTwoLabels) {
  ChangeRecorder recorder;
  Use(recorder);
  WriteConfig(SampleConfig());
  // One key, so that the last two presentations are the menu with item 1 lit and the menu with
  // item 5 lit. More keys would push the first picture out of the recorder.
  recorder.Keys({Key::Up.code()});
  RunUntilKeysRunOut();
  ASSERT_EQ(recorder.before.size(), recorder.now.size());
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      // Item 1's label is 24 characters wide, columns 5 to 28, and item 5's is 15, columns 5 to
      // 19. Blanks inside a label count as changed too, because their background changes.
      bool label = (row == 7 && col >= 5 && col <= 28) || (row == 11 && col >= 5 && col <= 19);
      // For column 5 of row 7 this gives 6 * 80 + 4 = 484, the order in which ChangeRecorder
      // stored the cells.
      const size_t at = static_cast<size_t>((row - 1) * kColumns + col - 1);
      EXPECT_EQ(recorder.before[at] != recorder.now[at], label)
          << "column " << col << " row " << row;
    }
}

// Each item opens on its digit, on an extended key with the digit's code,
// and on Enter; after Esc the main menu comes back with that item lit.
TEST_F(MenuTest, DigitsExtendedDigitsAndEnterOpenItems) {
  // Ext(49) to Ext(52) carry the codes of '1' to '4'. In the case of two Ups and '3' the highlight
  // stands on item 4 when the digit comes, which shows that a digit goes by its own value and not
  // by the highlight.
  struct Case {
    std::vector<int> keys;
    int item;
  } cases[] = {
      {{'1'}, 1},
      {{'2'}, 2},
      {{'3'}, 3},
      {{'4'}, 4},
      {{Ext(49)}, 1},
      {{Ext(50)}, 2},
      {{Ext(51)}, 3},
      {{Ext(52)}, 4},
      {{Key::Down.code(), Key::Down.code(), Key::Enter.code()}, 3},
      {{Key::Up.code(), Key::Up.code(), '3'}, 3},
      {{Key::Down.code(), Key::Down.code(), Key::Down.code(), Key::Enter.code()}, 4},
      {{Key::Enter.code()}, 1},
  };
  // Tells the opened screens apart by a piece of text that each shows at a fixed place. The
  // default branch serves item 4.
  auto opened = [](int item) {
    switch (item) {
      case 1:
        return Row(3, 5, 13) == "General  ";
      case 2:
        return Row(1, 4, 16) == "┤ Downloads ├";
      case 3:
        return Row(1, 4, 14) == "┤ Uploads ├";
      default:
        return Row(10, 57, 69) == "Main Menu    ";
    }
  };
  // Each case runs twice, because a run cannot go on once its keys are used up: first to see the
  // opened screen, then from a fresh start with Esc added to see the menu that comes back.
  for (const Case& c : cases) {
    SCOPED_TRACE("keys " + ::testing::PrintToString(c.keys));
    Restart();
    WriteConfig(SampleConfig());
    for (int k : c.keys) con.KeyAt(0, k);
    RunUntilKeysRunOut();
    EXPECT_TRUE(opened(c.item));
    Restart();
    WriteConfig(SampleConfig());
    for (int k : c.keys) con.KeyAt(0, k);
    con.KeyAt(0, Key::Esc.code());
    RunUntilKeysRunOut();
    EXPECT_EQ(HighlightedItem(), c.item);
    EXPECT_EQ(Row(7, 5, 28), "1) General Configuration");
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
  }
  Restart();
  WriteConfig(SampleConfig());
  // Ext(53) has the code of '5'. It stands apart from the table because Esc does not close the
  // exit dialog, so the second run of the loop would not get back to the menu.
  con.Keys({Ext(53)});
  RunUntilKeysRunOut();
  EXPECT_EQ(Row(10, 12, 24), "Save Changes?");
}

TEST_F(MenuTest, YesWritesTheRecordAndEnds) {
  // A hand-made file: unpadded names and a stray seconds value.
  const std::string original =
      "1\r\n1\r\nC:\\DOWN\r\nC:\\UP\r\n1\r\n2\r\n30\r\n0\r\n"
      "1\r\n15\r\n14\r\n15\r\n12\r\n13\r\n8\r\n14\r\n9\r\n13\r\n11\r\n8\r\n13\r\n9\r\n11\r\n"
      "S\r\nZmodem\r\nDSZ rz %1\r\nS\r\nZmodem\r\nDSZ sz %1\r\n";
  for (char answer : {'Y', 'y'}) {
    Restart();
    WriteConfigText(original);
    con.Keys({'5', answer, Key::Enter.code()});
    EXPECT_EQ(Run(), 0) << report;
    // The expected text is built without the editor: all 18 rows of both tables are blanked to
    // their full widths, then the same file is loaded and normalised over them. The blanking gives
    // the rows beyond the counts defined contents.
    ConfigRecord expected;
    for (int i = 1; i <= 18; ++i)
      for (ProtocolTable* t : {&expected.DownloadProtocols, &expected.UploadProtocols})
        (*t)[i] = {std::string(20, ' '), " ", std::string(78, ' ')};
    StringLineReader in(original);
    LoadConfig(expected, in, ConfigVariant::kEditor);
    NormalizeConfig(expected, ConfigVariant::kEditor);
    EXPECT_EQ(SavedConfig(), SerializeConfig(expected)) << "answer " << answer;
    EXPECT_EQ(SavedConfig(), SerializeConfig(program.config));
    // "DSZ rz %1" has 9 characters, so 69 blanks bring it to the full 78, as the name is padded to
    // 20.
    EXPECT_NE(
        SavedConfig().find("Zmodem              \r\nDSZ rz %1" + std::string(69, ' ') + "\r\n"),
        std::string::npos);
  }
}

TEST_F(MenuTest, YesWithoutAFileCreatesOne) {
  con.Keys({Key::Enter.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  ASSERT_TRUE(ConfigExists());
  // The two empty lines are the directories. The fifteen colours at the end are five for each
  // menu, in the order main, download, upload; with both counts 0 no protocol entry follows them.
  EXPECT_EQ(SavedConfig(),
            "0\r\n0\r\n\r\n\r\n0\r\n0\r\n0\r\n1\r\n15\r\n14\r\n15\r\n12\r\n13\r\n8\r\n14\r\n9\r\n"
            "13\r\n11\r\n8\r\n13\r\n9\r\n11\r\n");
}

TEST_F(MenuTest, NoLeavesTheFileAsItWas) {
  const std::string original = SerializeConfig(SampleConfig());
  WriteConfigText(original);
  // Beep on, then leave without saving.
  con.Keys({'1', Key::Down.code(), Key::Down.code(), Key::Enter.code(), Key::Esc.code(), '5', 'n',
            Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  // The change did reach the record in memory; without this check an unchanged file could simply
  // mean that the keys had changed nothing.
  EXPECT_EQ(program.config.BeepWhenFinished, 1);
  EXPECT_EQ(SavedConfig(), original);
}

TEST_F(MenuTest, QuestionStandsUntilAValidAnswer) {
  WriteConfig(SampleConfig());
  // Enter is pressed with no answer, then after a blank, a digit, a letter that is no choice, and
  // Esc. All five leave the dialog open.
  con.Keys({'5', Key::Enter.code(), ' ', Key::Enter.code(), '7', Key::Enter.code(), 'q',
            Key::Enter.code(), Key::Esc.code(), Key::Enter.code()});
  RunUntilKeysRunOut();
  EXPECT_EQ(Row(10, 12, 24), "Save Changes?");
  // At takes the column first, unlike Row. The answer's cell is blank again after a refused
  // answer, so the next one starts afresh.
  EXPECT_EQ(At(26, 10).ch, ' ');
  EXPECT_TRUE(Colours(10, 26, 26, 0, 7));
  EXPECT_TRUE(Screen().cursor_visible);
  // While the question stands item 5 is black on blue (what the box on rows
  // 9..11 leaves of it).
  EXPECT_TRUE(Colours(11, 5, 9, 0, 1));
  EXPECT_TRUE(Colours(7, 5, 28, 0, 5));
  EXPECT_EQ(SavedConfig(), SerializeConfig(SampleConfig()));
}

// Rows typed beyond a table's count are named in the box while the user can
// still act; R raises the counts to the last typed row and saves, Y saves
// without them (and says so afterwards), and where no row lies beyond a
// count R is no answer.
TEST_F(MenuTest, RowsTypedBeyondACountAreOfferedBeforeTheSave) {
  const int kEnter = Key::Enter.code(), kEsc = Key::Esc.code(), kDown = Key::Down.code();
  struct Case {
    const char* what;
    bool new_file;
    std::vector<int> keys;  // up to the dialog
    char answer;
    std::string line;  // row 11 from column 12; empty: the box's bottom edge
    int down, up;      // the counts saved; -1: nothing saved
    bool noted;        // the note after the save names dropped rows
  };
  // A name typed in upload row 1 of a new file (whose counts are 0).
  std::vector<int> new_row = {kEnter, '3', kEnter, 'Z', 'm', kEnter, kEsc, '5'};
  // Download row 3 beyond the sample's count of 2, and upload row 3 beyond 1.
  std::vector<int> two_tables = {'2',   kDown, kDown,  kEnter, 'Y',    kEnter, kEsc, '3',
                                 kDown, kDown, kEnter, 'K',    kEnter, kEsc,   '5'};
  // In the two-table cases the line counts typed rows, not the rise of the counts: one row typed
  // in each table makes 2, while the download count goes from 2 to 3 and the upload count from 1
  // to 3.
  const Case cases[] = {
      {"a new file, R", true, new_row, 'r', "1 filled row beyond a count: R raises it and saves.",
       0, 1, false},
      {"a new file, Y", true, new_row, 'y', "1 filled row beyond a count: R raises it and saves.",
       0, 0, true},
      {"two tables, R", false, two_tables, 'R',
       "2 filled rows beyond the counts: R raises them and saves.", 3, 3, false},
      {"nothing beyond: R is no answer", false, {'5'}, 'R', "", -1, -1, false},
  };
  for (const Case& c : cases) {
    // The dialog as it stands, then the whole run again with the answer.
    Restart();
    // A file saved by an earlier run must not be there for a new-file case: the first Enter is
    // meant for the missing-file message and would otherwise open item 1.
    dos.DeleteFile("C:\\TARV.DAT");
    if (!c.new_file) WriteConfig(SampleConfig());
    for (int k : c.keys) con.KeyAt(0, k);
    RunUntilKeysRunOut();
    EXPECT_EQ(Row(10, 12, 24), "Save Changes?") << c.what;
    if (c.line.empty()) {
      EXPECT_EQ(Row(11, 10, 71), "└" + Rep("─", 60) + "┘") << c.what;
    } else {
      EXPECT_EQ(Row(11, 12, 11 + static_cast<int>(c.line.size())), c.line) << c.what;
    }
    Restart();
    dos.DeleteFile("C:\\TARV.DAT");
    if (!c.new_file) WriteConfig(SampleConfig());
    for (int k : c.keys) con.KeyAt(0, k);
    con.KeyAt(0, c.answer);
    con.KeyAt(0, kEnter);
    // A negative count marks the case where R is refused. Its run ends by running out of keys with
    // the dialog still open, so there is no saved file to read back.
    if (c.down < 0) {
      RunUntilKeysRunOut();
      EXPECT_EQ(Row(10, 12, 24), "Save Changes?") << c.what << ": the question stands";
      EXPECT_EQ(At(26, 10).ch, ' ') << c.what;
      continue;
    }
    EXPECT_EQ(Run(), 0) << c.what << ": " << report;
    // The counts are checked by loading the saved file again, not from program.config, so they are
    // the ones the next start of the editor would read.
    ConfigRecord saved;
    StringLineReader in(SavedConfig());
    LoadConfig(saved, in, ConfigVariant::kEditor);
    EXPECT_EQ(saved.DownCount, c.down) << c.what;
    EXPECT_EQ(saved.UpCount, c.up) << c.what;
    EXPECT_EQ(program.exit_note.empty(), !c.noted) << c.what << ": " << program.exit_note;
    // Only the two-table case with R gets here. Row 3 must carry the typed name, which a raised
    // count alone would not show.
    if (c.up == 3) {
      EXPECT_EQ(saved.UploadProtocols[3].Name.substr(0, 1), "K") << c.what;
    }
  }
}

TEST_F(MenuTest, AnswerIsShownInCapitals) {
  WriteConfig(SampleConfig());
  // There is no Enter, so this is the answer as it stands while it can still be changed.
  con.Keys({'5', 'x'});
  RunUntilKeysRunOut();
  EXPECT_EQ(At(26, 10).ch, 'X');
}

TEST_F(MenuTest, XReturnsToTheMenu) {
  WriteConfig(SampleConfig());
  con.Keys({'5', 'x', Key::Enter.code()});
  RunUntilKeysRunOut();
  EXPECT_EQ(HighlightedItem(), 5);
  EXPECT_TRUE(Colours(11, 5, 19, 14, 1));
  // Row 10 lay under the dialog's box, so a whole label and frame here show that the menu was
  // drawn again beneath it.
  EXPECT_EQ(Row(10, 1, 60), "│ │ 4) Color Configuration" + Rep(" ", 31) + "│ │");
  EXPECT_FALSE(Screen().cursor_visible);
  EXPECT_EQ(SavedConfig(), SerializeConfig(SampleConfig()));
  // The dialog can be opened again.
  Restart();
  WriteConfig(SampleConfig());
  // After the first X the highlight stays on item 5, so the second bare Enter opens the dialog
  // again. The N then ends the run.
  con.Keys({'5', 'X', Key::Enter.code(), Key::Enter.code(), 'N', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
}

TEST_F(MenuTest, SRunsTheCommandInterpreterAndComesBack) {
  WriteConfig(SampleConfig());
  std::string row1;
  bool cursor_shown = false;
  // The callback runs in place of the command interpreter, so it sees the screen and cursor as the
  // user would have them during the run. Once Run returns, the menu has covered them again.
  dos.on_run = [&](const ScriptedDos::Run&) {
    row1 = HeadlessConsole::Row(1, 1, 46);
    cursor_shown = Screen().cursor_visible;
    return RunResult{};
  };
  con.Keys({'5', 's', Key::Enter.code()});
  RunUntilKeysRunOut();
  ASSERT_EQ(dos.runs.size(), 1u);
  EXPECT_EQ(dos.runs[0].path, "\\COMMAND.COM");
  EXPECT_TRUE(dos.runs[0].args.empty());
  ASSERT_EQ(con.child_terminals.size(), 1u);
  EXPECT_EQ(con.child_terminals[0], ChildTerminal::kInterpreter);
  EXPECT_EQ(row1, "Type EXIT To Return To Tarvane Configuration. ");
  EXPECT_TRUE(cursor_shown);
  EXPECT_FALSE(Screen().cursor_visible);
  EXPECT_EQ(HighlightedItem(), 5);
  EXPECT_EQ(Row(10, 1, 30), "│ │ 4) Color Configuration    ");
  EXPECT_EQ(Row(25, 1, 13), "Tarvane v1.00");
}

TEST_F(MenuTest, InterpreterThatCannotStartStillReturns) {
  WriteConfig(SampleConfig());
  // A result other than the default must not end the editor or leave the dialog open: the menu
  // comes back with item 5 lit, as after a normal run.
  dos.on_run = [](const ScriptedDos::Run&) { return RunResult{127, 2}; };
  con.Keys({'5', 'S', Key::Enter.code()});
  RunUntilKeysRunOut();
  EXPECT_EQ(HighlightedItem(), 5);
}

TEST_F(MenuTest, SaveGoesToTheDirectoryCurrentAtThatMoment) {
  WriteConfig(SampleConfig());
  dos.AddDir("C:\\ELSE");
  dos.on_run = [&](const ScriptedDos::Run&) {
    dos.SetCurrent("C:\\ELSE");
    return RunResult{};
  };
  con.Keys({'5', 'S', Key::Enter.code(), '5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 0) << report;
  EXPECT_EQ(dos.Content("C:\\ELSE\\TARV.DAT"), SerializeConfig(program.config));
  EXPECT_EQ(SavedConfig(), SerializeConfig(SampleConfig()));
}

TEST_F(MenuTest, LeavingWithoutSavingSaysFinishedAndFreesTheRowsBelowTheMenu) {
  WriteConfig(SampleConfig());
  con.Keys({'5', 'N', Key::Enter.code()});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(report, "");
  EXPECT_EQ(Row(10, 12, 20), "Finished.");
  EXPECT_EQ(Row(3, 1, 13), "│ │ Main Menu");
  EXPECT_EQ(Row(14, 1, 1), "└");
  // The menu's box ends on row 14. Everything below it, the status line on row 25 included, is
  // cleared to white on black, and the cursor is left at the start of row 15.
  for (int row = 15; row <= 25; ++row) {
    EXPECT_EQ(Row(row), std::string(80, ' ')) << "row " << row;
    EXPECT_TRUE(Colours(row, 1, 80, 15, 0));
  }
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Screen().AbsCursorColumn(), 1);
  EXPECT_EQ(Screen().AbsCursorRow(), 15);
}

TEST_F(MenuTest, FailedSaveEndsWithTheErrorReport) {
  const std::string original = SerializeConfig(SampleConfig());
  WriteConfigText(original);
  // The error number set here comes back as the editor's exit code, and the old file must still be
  // complete after the failed write.
  dos.fail_writes = 5;
  con.Keys({'5', 'Y', Key::Enter.code()});
  EXPECT_EQ(Run(), 5);
  EXPECT_NE(report.find("tarv.dat"), std::string::npos) << report;
  EXPECT_EQ(SavedConfig(), original);
}

TEST_F(MenuTest, MalformedFileEndsWithTheErrorReport) {
  WriteConfigText("1\r\nabc\r\n");
  EXPECT_EQ(Run(), kErrorBadNumber);
  EXPECT_NE(report.find("line 2"), std::string::npos) << report;
}

// An extended key's second code goes through the menu's character tests:
// 13 opens the current item like Enter, 49..53 the item of that digit. Each
// case leaves the opened screen waiting for a key.
TEST_F(MenuTest, SecondCodesActAsTheCharactersTheyEqual) {
  struct Case {
    std::vector<int> keys;
    int row, from, to;
    std::string shown;
  } cases[] = {
      {{Ext(13)}, 3, 5, 13, "General  "},
      {{Key::Down.code(), Ext(13)}, 1, 4, 16, "┤ Downloads ├"},
      {{Ext(51)}, 1, 4, 14, "┤ Uploads ├"},
      {{Ext(53)}, 10, 12, 24, "Save Changes?"},
      {{Key::Up.code(), Ext(13)}, 10, 12, 24, "Save Changes?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    StartAtMainMenu(SampleConfig());
    EditorMainMenu menu(program);
    // Drive feeds the menu itself, while a screen opened from it reads the console's script, which
    // is empty here. The exception is therefore the sign that something opened and asked for a
    // key.
    EXPECT_THROW(Drive(menu, c.keys), KeyScriptExhausted);
    EXPECT_EQ(Row(c.row, c.from, c.to), c.shown);
  }
  // Extended keys whose second codes are no test of the menu do nothing.
  // F1 is the modal loop's: its box of keys closes on the next key.
  StartAtMainMenu(SampleConfig());
  EditorMainMenu menu(program);
  // This blank closes the box that F1 opens. It has to be in the console's script, since the keys
  // given to DriveOpen go to the menu.
  con.Keys({' '});
  // Ext(48) and Ext(54) lie just outside the accepted range 49 to 53, so they test both of its
  // ends.
  DriveOpen(menu, {Ext(27), Ext(48), Ext(54), Key::F(1).code(), Key::Del.code()});
  EXPECT_EQ(menu.item(), 1);
  EXPECT_EQ(Row(3, 5, 13), "Main Menu");
}

}  // namespace
}  // namespace tarv::editor
