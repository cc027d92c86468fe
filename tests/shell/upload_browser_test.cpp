/*
 * Runs the upload browser on a scripted disk with scripted keys, then checks the screen, the tags
 * and the list file it leaves behind. A test sets up its directories and queues the whole key
 * sequence before calling Browse, since that call returns after the browser has closed. What the
 * screen showed in between is caught by the console's on_read hook, which samples it at each wait
 * for a key: sample 0 is the state before the first key. The last screen stays readable after the
 * browser closes. Some tests install a console and disk of their own with Use.
 */
#include "shell/upload_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_headless.h"
#include "os/dos_scripted.h"
#include "os/os.h"
#include "shell/browser_fixture.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"

namespace tarv::shell {
namespace {

using namespace browser_keys;

// The disk, console, program object and browser come from the base classes, so a test names them
// directly. Because the world base comes before BrowserRun, the browser is destroyed first, while
// the console and disk still exist.
class BrowserTest : public ::testing::Test,
                    protected testing::BasicScreenWorld<WatchingConsole, BrowserDos>,
                    protected BrowserRun {
 protected:
  // The browse starts in C:\WORK, where the list file is written and to which the current
  // directory must return. C:\UP comes into being when a test adds something under it.
  BrowserTest() {
    dos.SetCurrent("C:\\WORK");
    program.config.UploadDir = "C:\\UP";
  }

  // Lines are cut at the line feed alone, so a stray carriage return would stay in the text and
  // fail the comparison. An empty file gives no lines.
  std::vector<std::string> ListFileLines() const {
    std::vector<std::string> lines;
    std::string content = dos.Content("C:\\WORK\\FILE.LST");
    size_t at = 0;
    while (at < content.size()) {
      size_t end = content.find('\n', at);
      lines.push_back(content.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  // The message box's two text rows, as they were at each wait for a key.
  void WatchMessages() {
    // A pair is taken at waits without a box as well, and then holds whatever the browser shows
    // there. A test must pick the index that matches its key sequence.
    con.on_read = [this] { messages.push_back({Text(10, 12, 70), Text(11, 12, 70)}); };
  }

  std::vector<std::pair<std::string, std::string>> messages;
};

TEST_F(BrowserTest, FrameListAndSummaryAreDrawnInTheirColours) {
  dos.AddDir("C:\\UP\\DOCS");
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  dos.AddFile("C:\\UP\\ZIP.ZIP", "12345");
  con.Keys({kEsc});

  EXPECT_FALSE(Browse('B'));

  EXPECT_EQ(HeadlessConsole::Row(1, 2, 57), "┌" + Rule(12) + "┐   ┌" + Rule(37) + "┐");
  EXPECT_EQ(HeadlessConsole::Row(2, 2, 57), "│..          │   │" + std::string(37, ' ') + "│");
  EXPECT_EQ(HeadlessConsole::Row(22, 2, 57), "│            │   │" + std::string(37, ' ') + "│");
  EXPECT_EQ(HeadlessConsole::Row(23, 2, 57), "└" + Rule(12) + "┘   └" + Rule(37) + "┘");
  // Frames are sampled on both sides: the left edge has foreground 15 and the right edge 0, as at
  // columns 2 and 15 of row 12.
  struct ColourCase {
    int col, row, fg, bg;
  } colours[] = {
      {2, 1, 15, 5},   {3, 1, 15, 5},  {15, 1, 0, 5},   {16, 1, 0, 0},
      {19, 1, 15, 1},  {57, 1, 0, 1},  {2, 12, 15, 5},  {15, 12, 0, 5},
      {19, 12, 15, 1}, {57, 12, 0, 1}, {2, 23, 15, 5},  {3, 23, 0, 5},
      {19, 23, 15, 1}, {20, 23, 0, 1}, {3, 2, 8, 1},  // ".." highlighted: a directory on blue
      {3, 3, 8, 5},                                   // DOCS
      {3, 4, 15, 5},                                  // README.TXT
      {59, 14, 15, 7}, {80, 14, 0, 7}, {59, 20, 15, 7}, {80, 20, 0, 7},
      {59, 23, 15, 7}, {60, 23, 0, 7}, {61, 15, 1, 7},  {70, 20, 4, 7},
      {70, 21, 4, 7},  {70, 22, 4, 7}, {1, 24, 14, 0},  {20, 24, 13, 0},
  };
  for (const ColourCase& c : colours) {
    const Cell& cell = Screen().At(c.col, c.row);
    EXPECT_EQ(cell.fg, c.fg) << "column " << c.col << " row " << c.row;
    EXPECT_EQ(cell.bg, c.bg) << "column " << c.col << " row " << c.row;
  }
  EXPECT_EQ(ListName(2), "DOCS");
  EXPECT_EQ(ListName(4), "ZIP.ZIP");
  EXPECT_EQ(ListName(5), "");
  EXPECT_EQ(HeadlessConsole::Row(14, 59, 80), "┌" + Rule(20) + "┐");
  EXPECT_EQ(HeadlessConsole::Row(23, 59, 80), "└" + Rule(20) + "┘");
  const char* labels[] = {"Summary:", "", "Bytes:", "Files:", "", "Current:", "Files:", "Bytes:"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Text(15 + i, 61, 69), labels[i]) << "row " << 15 + i;
  EXPECT_EQ(Value(17), "") << "tagged values come with the first tag";
  EXPECT_EQ(Value(18), "");
  EXPECT_EQ(Value(20), "0");
  // There are four entries because ".." is counted; the total size is 10 + 5 = 15 bytes.
  EXPECT_EQ(Value(21), "4");
  EXPECT_EQ(Value(22), "15");
  EXPECT_EQ(Text(24, 1, 19), "Current Directory:");
  EXPECT_EQ(DirectoryLine(), "C:\\UP\\");
  EXPECT_EQ(Text(1, 75, 80), "") << "no button without the mouse";

  EXPECT_FALSE(browser->confirmed()) << "cancelled";
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
  EXPECT_EQ(program.list_file, "") << "no list file written";
}

TEST_F(BrowserTest, OkButtonIsDrawnWhenTheMouseIsOn) {
  program.config.MouseActivated = 1;
  dos.AddDir("C:\\UP");
  con.Keys({kEsc});
  Browse('B');
  EXPECT_EQ(HeadlessConsole::Row(1, 75, 80), "┌────┐");
  EXPECT_EQ(HeadlessConsole::Row(2, 75, 80), "│ OK │");
  EXPECT_EQ(HeadlessConsole::Row(3, 75, 80), "└────┘");
  EXPECT_EQ(Screen().At(75, 1).fg, 15);
  EXPECT_EQ(Screen().At(80, 1).fg, 0);
  EXPECT_EQ(Screen().At(77, 2).fg, 0);
  EXPECT_EQ(Screen().At(77, 2).bg, 7);
}

TEST_F(BrowserTest, UploadDirWithAtSignOrEmptyBrowsesTheCurrentDirectory) {
  // The last value shows that an @ inside a longer path has the same effect as one standing alone.
  for (const char* upload_dir : {"@", "", "C:\\@UP"}) {
    program = ShellProgram{};
    program.config.UploadDir = upload_dir;
    con.Keys({kEsc});
    Browse('B');
    EXPECT_EQ(DirectoryLine(), "C:\\WORK\\") << "UploadDir '" << upload_dir << "'";
  }
}

TEST_F(BrowserTest, CursorKeysMoveAndScrollAsTheListSays) {
  // The cursor is the entry's number and the row its place among the 21 shown, so the first one
  // shown is cursor - row + 1. A page is 7 entries: End on 30 entries gives cursor 30 on row 21,
  // PgUp gives 23 on row 14 with the same entries shown, and two more give 16 on row 7 and then 9
  // on row 1, where the list has to scroll.
  struct Case {
    int entries;
    std::vector<int> keys;
    int cursor, row;
  } cases[] = {
      {30, {kEnd}, 30, 21},
      {30, {kEnd, kPgUp}, 23, 14},
      {30, {kDown, kDown, kDown, kDown, kPgUp}, 1, 1},
      {10, {kPgDn}, 8, 8},
      {10, {kPgDn, kPgDn}, 10, 10},
      {30, {kPgDn, kPgDn, kPgDn}, 22, 21},
      {30, {kEnd, kPgUp, kPgUp, kPgUp}, 9, 1},
      {30, {kUp}, 1, 1},
      {10, {kEnd, kDown}, 10, 10},
      {30, {kEnd, kHome}, 1, 1},
      {10, {kEnd}, 10, 10},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    // Console and disk are new for each case, so neither leftover keys nor files of an earlier
    // case can leak in.
    WatchingConsole console;
    BrowserDos world;
    Use(console);
    Use(world);
    BrowserRun run;
    run.program.config.UploadDir = "C:\\UP";
    // Entry k (k >= 2) is "F<100 + k>", after ".." as entry 1.
    for (int k = 2; k <= c.entries; ++k)
      world.AddFile("C:\\UP\\F" + std::to_string(100 + k), std::to_string(k));
    for (int k : c.keys) console.Keys({k});
    console.Keys({kEsc});
    run.Browse('B');

    // Numbers from 102 up to 130 all have three digits, so sorting by name gives the order of the
    // entry numbers.
    auto name = [](int e) { return e == 1 ? std::string("..") : "F" + std::to_string(100 + e); };
    EXPECT_EQ(run.browser->list_cursor(), c.cursor) << "case " << n;
    EXPECT_EQ(run.browser->list_row(), c.row) << "case " << n;
    EXPECT_EQ(ListName(1), name(c.cursor - c.row + 1)) << "case " << n << ": first row";
    EXPECT_EQ(ListName(c.row), name(c.cursor)) << "case " << n << ": cursor row";
    EXPECT_EQ(Screen().At(3, c.row + 1).bg, 1) << "case " << n << ": highlight";
    for (int r = 1; r <= 21; ++r)
      if (r != c.row) {
        EXPECT_EQ(Screen().At(3, r + 1).bg, 5) << "case " << n << " row " << r;
      }
    // A file holds its entry number as text, so its size is the number of digits: 1 byte for entry
    // 9, 2 bytes for entry 30.
    const std::string size = c.cursor == 1 ? "0" : std::to_string(std::to_string(c.cursor).size());
    EXPECT_EQ(Value(20), size) << "case " << n << ": current size";
  }
}

TEST_F(BrowserTest, EveryKeyLeavesTheListDrawnAroundTheCursor) {
  // After each key of a walk through 30 entries, driven on the browser
  // alone: the rows show the entries from the first shown one on, only the
  // cursor's row is highlighted and the summary has the cursor's size.
  for (int k = 2; k <= 30; ++k)
    dos.AddFile("C:\\UP\\F" + std::to_string(100 + k), std::to_string(k));
  std::vector<int> keys = Times(kDown, 22);  // the list scrolls at the 22nd entry
  for (int k : Times(kUp, 22)) keys.push_back(k);
  for (int k : {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kUp, kPgUp, kDown, kHome, kEnd, kUp, kUp, kPgUp,
                kPgUp, kPgUp, kPgUp, kDown})
    keys.push_back(k);
  auto name = [](int e) {
    return e == 1 ? std::string("..") : e <= 30 ? "F" + std::to_string(100 + e) : std::string();
  };
  // Each round builds a new browser and replays the first n keys from the start, so the first
  // failure names the shortest key sequence that shows it. Round 0 plays no key and checks the
  // first drawing.
  for (size_t n = 0; n <= keys.size(); ++n) {
    const std::string what = "after " + std::to_string(n) + " keys";
    ShellProgram run;
    run.config.UploadDir = "C:\\UP";
    UploadBrowser b(run, UploadKind::kBatch);
    ASSERT_EQ(b.Start(), UploadBrowser::StartResult::kBrowse) << what;
    const std::vector<int> some(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_TRUE(ScreenWorld::Drive(b, some).stays()) << what;
    const int first = b.list_cursor() - b.list_row() + 1;
    for (int r = 1; r <= UploadBrowser::kListRows; ++r) {
      EXPECT_EQ(ListName(r), name(first + r - 1)) << what << ", row " << r;
      EXPECT_EQ(Screen().At(3, r + 1).bg, r == b.list_row() ? 1 : 5) << what << ", row " << r;
    }
    const int e = b.list_cursor();
    EXPECT_EQ(Value(20), e == 1 ? "0" : std::to_string(std::to_string(e).size())) << what;
  }
}

TEST_F(BrowserTest, ExtendedKeysWhoseSecondCodeIsAControlKeyActAsIt) {
  // The browser and its panel test an extended key's second code as if it
  // were a character, as the PC's two-step read made them do.
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool confirmed;
    int tags;
  };
  const std::vector<Case> cases = {
      {"13 tags like Enter", {kDown, Ext(13), kSpace}, true, 1},
      {"32 confirms like Space", {Ext(32)}, true, 0},
      {"27 cancels like Esc", {kDown, kEnter, Ext(27)}, false, 1},
      // Enter in the panel untags the only file and goes back to the list;
      // in the list it would have tagged the file a second time.
      {"9 opens the panel like Tab", {kDown, kEnter, Ext(9), kEnter, kSpace}, true, 0},
      {"13 in the panel untags like Enter", {kDown, kEnter, kTab, Ext(13), kSpace}, true, 0},
      {"32 in the panel confirms like Space", {kDown, kEnter, kTab, Ext(32)}, true, 1},
      {"27 in the panel cancels like Esc", {kDown, kEnter, kTab, Ext(27)}, false, 1},
      {"9 in the panel goes back to the list like Tab",
       {kDown, kEnter, kTab, Ext(9), kEnter, kSpace},
       true,
       1},
  };
  // In the last case the count tells the list from the panel: Enter in the list is a second tag of
  // the same file and is refused, leaving 1, while Enter in the panel would untag it and leave 0.
  for (const Case& c : cases) {
    BrowserRun run;
    run.program.config.UploadDir = "C:\\UP";
    for (int k : c.keys) con.Keys({k});
    EXPECT_EQ(run.Browse('B'), c.confirmed) << c.what;
    EXPECT_EQ(run.TagCount(), c.tags) << c.what;
    // No key may be left over: the browser must close at the last key and not before it.
    EXPECT_EQ(con.KeysLeft(), 0u) << c.what;
  }
}

TEST_F(BrowserTest, EveryEntryOfALargeDirectoryCanBeReached) {
  for (int i = 0; i < 249; ++i) dos.AddFileOfSize("C:\\UP\\F" + std::to_string(1000 + i), 1);
  std::vector<std::string> seen;
  // The 249 Downs and the Esc make 250 waits, one with the cursor on each entry, counting "..".
  con.on_read = [&] { seen.push_back(ListName(browser->list_row())); };
  for (int i = 0; i < 249; ++i) con.Keys({kDown});
  con.Keys({kEsc});
  Browse('B');

  ASSERT_EQ(browser->listing().count(), 250);
  ASSERT_EQ(seen.size(), 250u);
  for (int e = 1; e <= 250; ++e)
    EXPECT_EQ(seen[static_cast<size_t>(e - 1)],
              browser->listing().entries[static_cast<size_t>(e - 1)].name)
        << "entry " << e;
  EXPECT_EQ(Value(21), "250");
}

TEST_F(BrowserTest, EntriesBeyondTheCountAreToldAndTheRestListed) {
  // With ".." there are kMaxDirEntries + 4 entries, which is why the message says 4 more and not
  // 3.
  for (int i = 0; i < kMaxDirEntries + 3; ++i)
    dos.AddFileOfSize("C:\\UP\\F" + std::to_string(100000 + i), 1);
  WatchMessages();
  con.Keys({kEnter, kEnd, kEsc});
  Browse('B');

  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].first, "Only 32,767 entries listed of C:\\UP");
  EXPECT_EQ(messages[0].second, "4 more are left out. Press Enter.");
  EXPECT_EQ(messages[1].first.find("Only"), std::string::npos) << "the box is gone after Enter";
  EXPECT_EQ(browser->list_cursor(), kMaxDirEntries);
  EXPECT_EQ(Value(21), "32,767");
}

TEST_F(BrowserTest, FilesTaggedInTwoDirectoriesGoToTheListFileInOrder) {
  dos.AddFile("C:\\A\\A1.TXT", "1");
  dos.AddFile("C:\\A\\A2.TXT", "22");
  dos.AddFile("C:\\B\\B1.TXT", "333");
  program.config.UploadDir = "C:\\A";
  // A1, A2; up to the root (C:, A, B, WORK); into B; B1.
  con.Keys({kDown, kEnter, kEnter, kHome, kEnter, kDown, kDown, kEnter, kDown, kEnter, kSpace});

  EXPECT_TRUE(Browse('B'));

  EXPECT_EQ(ListFileLines(),
            (std::vector<std::string>{"C:\\A\\A1.TXT", "C:\\A\\A2.TXT", "C:\\B\\B1.TXT"}));
  // The raw text is compared too, because the split lines do not show that a line feed follows the
  // last path.
  EXPECT_EQ(dos.Content("C:\\WORK\\FILE.LST"), "C:\\A\\A1.TXT\nC:\\A\\A2.TXT\nC:\\B\\B1.TXT\n");
  EXPECT_NE(program.list_file, "") << "the list file written";
  EXPECT_EQ(program.list_file, dos.ListFilePath("C:\\WORK"));
  EXPECT_TRUE(browser->confirmed());
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
  EXPECT_EQ(TagCount(), 3);
  EXPECT_EQ(browser->tagged_total(), 6);
  EXPECT_EQ(PanelPath(1), "C:\\A\\A1.TXT");
  EXPECT_EQ(PanelPath(3), "C:\\B\\B1.TXT");
  EXPECT_EQ(Screen().At(20, 2).bg, 1);
  // The tagged bytes are 1 + 2 + 3 = 6, added up across both directories.
  EXPECT_EQ(Value(17), "6");
  EXPECT_EQ(Value(18), "3");
  EXPECT_EQ(Screen().At(70, 17).fg, 5);
  EXPECT_EQ(Screen().At(70, 18).fg, 5);
}

TEST_F(BrowserTest, SecondTagOfAFileAndA22ndFileAreRefused) {
  // F11 to F33 are entries 2 to 24, after "..".
  for (int i = 1; i <= 23; ++i) dos.AddFile("C:\\UP\\F" + std::to_string(10 + i), "x");
  con.Keys({kDown, kEnter, kUp, kEnter});           // F11 tagged, then refused once more
  // The refused tag moved the cursor on to F12, entry 3, so each Enter takes the next file and the
  // twentieth tags F31, filling the 21 places.
  for (int i = 0; i < 20; ++i) con.Keys({kEnter});  // F12 .. F31: 21 tagged
  con.Keys({kEnter, kSpace});                       // F32 refused
  EXPECT_TRUE(Browse('B'));

  std::vector<std::string> expected;
  for (int i = 1; i <= 21; ++i) expected.push_back("C:\\UP\\F" + std::to_string(10 + i));
  EXPECT_EQ(ListFileLines(), expected);
  EXPECT_EQ(TagCount(), 21);
  EXPECT_EQ(browser->tagged_total(), 21);
  EXPECT_EQ(PanelPath(21), "C:\\UP\\F31");
  EXPECT_EQ(Value(18), "21");
  EXPECT_EQ(browser->list_cursor(), 24) << "the cursor still moves on after a refused tag";
}

TEST_F(BrowserTest, UntaggingTheOnlyFileReturnsToTheListWithZeroTotals) {
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  dos.AddFile("C:\\UP\\ZIP.ZIP", "12345");
  // After the tag the cursor is on entry 3. Enter in the panel removes the only tag and hands the
  // keys back to the list, so Up moves to entry 2; with the panel still active it would stay at 3.
  con.Keys({kDown, kEnter, kTab, kEnter, kUp, kSpace});
  EXPECT_TRUE(Browse('B'));

  EXPECT_EQ(TagCount(), 0);
  EXPECT_EQ(browser->tagged_total(), 0);
  // Once a tag has been made the totals stay on show, as 0 and not blank as before the first tag.
  EXPECT_EQ(Value(17), "0");
  EXPECT_EQ(Value(18), "0");
  EXPECT_EQ(PanelPath(1), "");
  EXPECT_EQ(browser->list_cursor(), 2) << "Up after the untag reached the list";
  EXPECT_NE(program.list_file, "") << "the list file written";
  // Confirming with nothing tagged still writes the list file, with no lines in it.
  EXPECT_EQ(dos.Content("C:\\WORK\\FILE.LST"), "");
}

TEST_F(BrowserTest, PanelKeysMoveTheHighlightAndEnterUntagsIt) {
  for (int i = 1; i <= 8; ++i)
    dos.AddFile("C:\\UP\\F" + std::to_string(i), std::string(static_cast<size_t>(i), 'x'));
  std::vector<int> cursors;
  // Sample 0 comes before the Down, and samples 1 to 9 before the eight Enters and the Tab, so the
  // panel's states begin at sample 10.
  con.on_read = [&] { cursors.push_back(HighlightedSlot()); };
  con.Keys({kDown});
  for (int i = 0; i < 8; ++i) con.Keys({kEnter});
  con.Keys({kTab, kPgDn, kPgDn, kPgUp, kPgUp, kEnd, kEnter, kUp, kEnter, kHome, kTab, kSpace});
  EXPECT_TRUE(Browse('B'));

  // In the panel: 1, PgDn 6, PgDn acts as End 8, PgUp 3, PgUp acts as Home
  // 1, End 8, untag 8 -> 7, Up 6, untag 6 -> 6, Home 1.
  const std::vector<int> in_panel(cursors.begin() + 10, cursors.begin() + 20);
  // A panel page is 5 slots: 1 + 5 = 6, 6 + 5 runs past the end and stops at 8, 8 - 5 = 3, and 3 -
  // 5 stops at 1. After untagging the last slot the highlight drops to the new last one; after
  // untagging slot 6 of 7 it stays there, on the file that moved up.
  EXPECT_EQ(in_panel, (std::vector<int>{1, 6, 8, 3, 1, 8, 7, 6, 6, 1}));
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"C:\\UP\\F1", "C:\\UP\\F2", "C:\\UP\\F3",
                                                       "C:\\UP\\F4", "C:\\UP\\F5", "C:\\UP\\F7"}));
  EXPECT_EQ(browser->tagged_total(), 1 + 2 + 3 + 4 + 5 + 7);
  EXPECT_EQ(PanelPath(6), "C:\\UP\\F7");
  EXPECT_EQ(PanelPath(7), "");
  for (int slot = 1; slot <= 6; ++slot)
    EXPECT_EQ(Screen().At(20, slot + 1).bg, 1) << "slot " << slot << " is blue after the panel";
}

TEST_F(BrowserTest, EscInThePanelCancelsTheUpload) {
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  con.Keys({kDown, kEnter, kTab, kEsc});
  EXPECT_FALSE(Browse('B'));
  EXPECT_FALSE(browser->confirmed()) << "cancelled";
  EXPECT_EQ(program.list_file, "") << "no list file written";
  EXPECT_FALSE(dos.Exists("C:\\WORK\\FILE.LST"));
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
}

TEST_F(BrowserTest, TabWithNothingTaggedDoesNothing) {
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  con.Keys({kTab, kDown, kEsc});
  EXPECT_FALSE(Browse('B'));
  EXPECT_EQ(browser->list_cursor(), 2) << "Down after Tab went to the list";
}

TEST_F(BrowserTest, SingleUploadEndsAtTheFirstTag) {
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  dos.AddFile("C:\\UP\\ZIP.ZIP", "12345");
  con.Keys({kDown, kEnter, 'x'});
  EXPECT_TRUE(Browse('S'));
  EXPECT_TRUE(browser->confirmed());
  EXPECT_EQ(browser->tagged().at(0).path, "C:\\UP\\README.TXT");
  EXPECT_EQ(con.KeysLeft(), 1u) << "no key is read after the tag";
  EXPECT_EQ(program.list_file, "") << "no list file written";
  EXPECT_FALSE(dos.Exists("C:\\WORK\\FILE.LST"));
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
}

TEST_F(BrowserTest, SingleUploadConfirmedBeforeAnyTagHasAnEmptyPath) {
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  con.Keys({kSpace});
  // A browse can be confirmed with no tag even for a single upload, so a caller must look at the
  // tags before it takes the first one.
  EXPECT_TRUE(Browse('S'));
  EXPECT_EQ(TagCount(), 0);
}

TEST_F(BrowserTest, DriveEntriesSwitchDrivesAndComingBackFindsTheBrowseStart) {
  dos.AddFile("D:\\DATA\\D1.TXT", "dd");
  // This sets the current directory of drive D, which that drive keeps when the next line goes
  // back to C.
  dos.SetCurrent("D:\\DATA");
  dos.SetCurrent("C:\\WORK");
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  std::vector<std::string> lines;
  con.on_read = [&] { lines.push_back(DirectoryLine()); };
  con.Keys({kEnter,         // ".." -> C:\ (C:, D:, UP, WORK)
            kDown, kEnter,  // D: -> its current directory
            kDown, kEnter,  // tag D1.TXT
            kHome, kEnter,  // ".." -> D:\ (C:, D:, DATA)
            kEnter,         // C: -> where browsing on C: began
            kDown, kEnter,  // tag README.TXT
            kSpace});
  EXPECT_TRUE(Browse('B'));

  // There is one line for each of the 11 waits, taken before the key acts. Choosing C: leads back
  // to C:\UP, where the browse on that drive began, and not to C:\, from which it was left.
  EXPECT_EQ(lines, (std::vector<std::string>{"C:\\UP\\", "C:\\", "C:\\", "D:\\DATA\\", "D:\\DATA\\",
                                             "D:\\DATA\\", "D:\\DATA\\", "D:\\", "C:\\UP\\",
                                             "C:\\UP\\", "C:\\UP\\"}));
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"D:\\DATA\\D1.TXT", "C:\\UP\\README.TXT"}));
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
  // Changing to a bare drive name goes to that drive's current directory. The browse had gone up
  // to D:\, so the drive's own directory must have been put back.
  ASSERT_EQ(dos.ChangeDir("D:"), 0);
  EXPECT_EQ(dos.CurrentDir(), "D:\\DATA") << "the other drive keeps its directory";
}

TEST_F(BrowserTest, DriveEntriesShowTheLetterInLightGreen) {
  dos.AddDrive('D');
  dos.AddDir("C:\\UP");
  con.Keys({kEnter, kDown, kEsc});
  Browse('B');
  EXPECT_EQ(HeadlessConsole::Row(2, 3, 14), "C:          ");
  EXPECT_EQ(ListName(2), "D:");
  EXPECT_EQ(Screen().At(3, 2).fg, 10);
  EXPECT_EQ(Screen().At(3, 3).fg, 10);
  // A drive entry has size -1, shown as it is but left out of the total, which stays 0. The four
  // entries are C:, D:, UP and WORK.
  EXPECT_EQ(Value(20), "-1");
  EXPECT_EQ(Value(21), "4");
  EXPECT_EQ(Value(22), "0");
}

TEST_F(BrowserTest, LongNamesAndPathsShowAMarkWhereTheyAreCut) {
  // The name box is 12 columns wide: a name of 12 fits, and a longer one keeps 11 and the mark.
  // Columns are counted, not bytes, so the two-byte letter in the third name takes one column.
  dos.AddFile("C:\\UP\\ABCDEFGH.TXT", "1");
  dos.AddFile("C:\\UP\\ABCDEFGHI.TXT", "1");
  dos.AddFile("C:\\UP\\r\xC3\xA9sum\xC3\xA9-final.txt", "1");
  con.Keys({kEnd, kEnter, kSpace});
  EXPECT_TRUE(Browse('B'));

  EXPECT_EQ(ListName(2), "ABCDEFGH.TXT");
  EXPECT_EQ(ListName(3), "ABCDEFGHI.T»");
  EXPECT_EQ(ListName(4), "RéSUMé-FINA»");
  EXPECT_EQ(HeadlessConsole::Row(4, 15, 15), "│") << "a long name stays in its box";
  EXPECT_EQ(browser->tagged().at(0).path, "C:\\UP\\R\xC3\xA9SUM\xC3\xA9-FINAL.TXT")
      << "the real name";
  EXPECT_EQ(PanelPath(1), "C:\\UP\\RéSUMé-FINAL.TXT");
}

TEST_F(BrowserTest, LongPathsShowTheirEnd) {
  const std::string deep = "C:\\LONGLONGLONG1\\LONGLONGLONG2\\LONGLONGLONG3\\LONGLONGLONG4\\LAST";
  dos.AddFile(deep + "\\TARGET.TXT", "1");
  program.config.UploadDir = deep;
  con.Keys({kDown, kEnter, kSpace});
  EXPECT_TRUE(Browse('B'));

  const std::string shown = deep + "\\";
  ASSERT_GT(shown.size(), 60u);
  // The line is 60 columns wide, so it holds the mark and the last 59 characters. The panel is 37
  // wide, so there it is the mark and the last 36.
  EXPECT_EQ(DirectoryLine(), "«" + shown.substr(shown.size() - 59));
  const std::string path = deep + "\\TARGET.TXT";
  EXPECT_EQ(browser->tagged().at(0).path, path);
  EXPECT_EQ(PanelPath(1), "«" + path.substr(path.size() - 36));
  EXPECT_EQ(HeadlessConsole::Row(2, 57, 57), "│");
}

// Nine columns a value, and a blank one before the box's edge: seven digits
// fit with their commas, eight and more go to whole units.
TEST_F(BrowserTest, SummaryValuesTooLongForTheBoxAreShownInUnits) {
  dos.AddFileOfSize("C:\\UP\\A", 999);
  dos.AddFileOfSize("C:\\UP\\B", 9999999);
  dos.AddFileOfSize("C:\\UP\\C", 25005500);
  dos.AddFileOfSize("C:\\UP\\D", 9999999999);
  dos.AddFileOfSize("C:\\UP\\E", int64_t{5} << 30);
  std::vector<std::string> current;
  con.on_read = [&] {
    current.push_back(Value(20));
    for (int row = 15; row <= 22; ++row) {
      EXPECT_EQ(HeadlessConsole::Row(row, 79, 80), " │") << "row " << row << " keeps its edge";
    }
  };
  // The two Enters tag D and E. The second leaves the cursor on E, the last entry, so its size is
  // sampled twice.
  con.Keys({kDown, kDown, kDown, kDown, kEnter, kEnter, kSpace});
  EXPECT_TRUE(Browse('B'));

  // A value too wide for 9 columns is divided by 1024 until it fits, and the fraction is dropped:
  // 25005500 / 1024 = 24419.4 gives 24,419K. 9999999999 would still need 10 columns as 9,765,624K,
  // so it goes on to 9,536M.
  EXPECT_EQ(current, (std::vector<std::string>{"0", "999", "9,999,999", "24,419K", "9,536M",
                                               "5,120M", "5,120M"}));
  EXPECT_EQ(Value(22), "14,690M");
  EXPECT_EQ(browser->tagged_total(), 9999999999 + (int64_t{5} << 30));
  EXPECT_EQ(Value(17), "14,656M");
}

TEST_F(BrowserTest, MissingUploadDirIsToldAndTheStartDirectoryBrowsed) {
  program.config.UploadDir = "C:\\NOPE";
  dos.AddFile("C:\\WORK\\HERE.TXT", "1");
  WatchMessages();
  con.Keys({kEnter, kEsc});
  EXPECT_FALSE(Browse('B'));

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].first, "Cannot enter C:\\NOPE");
  EXPECT_EQ(messages[0].second, "error #" + std::to_string(ENOTDIR) + ". Press Enter.");
  EXPECT_EQ(DirectoryLine(), "C:\\WORK\\");
  EXPECT_EQ(ListName(2), "HERE.TXT");
  EXPECT_EQ(Text(10, 60, 71), "") << "the box is gone beside the browser too";
}

TEST_F(BrowserTest, DirectoryThatCannotBeEnteredIsToldAndTagsAreKept) {
  dos.AddDir("C:\\UP\\LOCKED");
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  // The directory is listed but can't be entered: changing to it gives error 5.
  dos.refuse["C:\\UP\\LOCKED"] = 5;
  WatchMessages();
  con.Keys({kDown, kDown, kEnter, kUp, kEnter, kEnter, kSpace});
  EXPECT_TRUE(Browse('B'));

  // Five keys lead up to the message, so it is on screen at sample 5; the Enter that closes it
  // leads to sample 6.
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[5].first, "Cannot enter C:\\UP\\LOCKED");
  EXPECT_EQ(messages[5].second, "error #5. Press Enter.");
  EXPECT_EQ(messages[6].first.find("Cannot"), std::string::npos) << "the box is gone after Enter";
  EXPECT_EQ(DirectoryLine(), "C:\\UP\\");
  EXPECT_EQ(browser->list_cursor(), 2) << "the cursor stays on the directory";
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"C:\\UP\\README.TXT"}));
}

TEST_F(BrowserTest, DriveThatCannotBeListedIsToldAndTheRootListedAgain) {
  dos.AddDrive('D', /*has_disk=*/false);
  dos.AddDir("C:\\UP");
  WatchMessages();
  con.Keys({kEnter, kDown, kEnter, kEnter, kEsc});
  EXPECT_FALSE(Browse('B'));

  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[3].first, "Cannot list D:\\");
  EXPECT_EQ(messages[3].second, "error #" + std::to_string(EIO) + ". Press Enter.");
  EXPECT_EQ(DirectoryLine(), "C:\\");
  EXPECT_EQ(ListName(1), "C:");
  EXPECT_EQ(ListName(3), "UP");
}

TEST_F(BrowserTest, ListFileThatCannotBeWrittenCancelsWithAMessage) {
  dos.AddFile("C:\\UP\\README.TXT", "0123456789");
  // The write fails after Space, so what would have been a confirmed browse ends as a cancelled
  // one. The last Enter answers the message, and no further key is needed.
  dos.fail_writes = 5;
  WatchMessages();
  con.Keys({kDown, kEnter, kSpace, kEnter});
  EXPECT_FALSE(Browse('B'));

  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].first, "Cannot write " + dos.ListFilePath("C:\\WORK"));
  EXPECT_EQ(messages[3].second, "error #5. Upload cancelled. Press Enter.");
  EXPECT_FALSE(browser->confirmed()) << "cancelled";
  EXPECT_EQ(program.list_file, "") << "no list file written";
  EXPECT_EQ(dos.CurrentDir(), "C:\\WORK");
}

}  // namespace
}  // namespace tarv::shell

namespace tarv::shell {
namespace {

// Names with a line feed, or ending in a CR, cannot stand one a line in the
// list file: a batch refuses to tag them and says why; a single upload,
// whose path is one argument, still takes them.
TEST_F(BrowserTest, NamesABatchListCannotCarryAreRefusedForABatchOnly) {
  // A carriage return matters at the end of a name, where the line feed that follows in the list
  // file would join it into one line break. In the middle of a name it is carried.
  struct Case {
    std::string name;
    bool carried;
  } cases[] = {
      {"PHOTO.JPG\n.SECRET", false},
      {"NOTES.TXT\r", false},
      {"MID\rDLE.TXT", true},
      {"PLAIN.TXT", true},
  };
  for (const Case& c : cases) {
    for (char kind : {'B', 'S'}) {
      BrowserDos world;
      WatchingConsole console;
      Use(console);
      Use(world);
      world.SetCurrent("C:\\WORK");
      world.AddFile("C:\\UP\\" + c.name, "12345");
      std::vector<std::string> seen;
      console.on_read = [&] { seen.push_back(Text(10, 12, 70) + "|" + Text(11, 12, 70)); };
      // The second Enter has two uses. When the tag was refused it closes the message; when a
      // batch took the file it asks for the same file again, which is refused and leaves one tag.
      // A single upload has already ended at the first Enter.
      console.Keys({kDown, kEnter, kEnter, kSpace});
      BrowserRun run;
      run.program.config.UploadDir = "C:\\UP";
      EXPECT_TRUE(run.Browse(kind));
      const bool refused = kind == 'B' && !c.carried;
      EXPECT_EQ(run.TagCount(), refused ? 0 : 1) << kind << " " << c.carried;
      const bool told = std::any_of(seen.begin(), seen.end(), [](const std::string& s) {
        return s.find("Cannot tag for a batch: C:\\UP\\") == 0 &&
               s.find("|A batch list can't carry its line break. Press Enter.") !=
                   std::string::npos;
      });
      EXPECT_EQ(told, refused) << kind << " " << c.carried;
      if (kind == 'B') {
        // With the tag refused, Space still confirms and the list file is written, but empty.
        EXPECT_EQ(world.Content("C:\\WORK\\FILE.LST"), refused ? "" : "C:\\UP\\" + c.name + "\n");
      }
    }
  }
}

// A directory that can be entered but not listed offers "..", so the user
// can walk out of it.
TEST_F(BrowserTest, AnUnlistableDirectoryStillOffersTheWayOut) {
  struct UnlistableDos : BrowserDos {
    // Just the listing of this one directory fails; entering it still works, unlike a directory in
    // the refuse table. Other directories go to the normal listing, so the parent can be shown.
    int FindAll(std::vector<FoundEntry>& out) override {
      if (CurrentDir() == "C:\\UP\\LOCKED") return 5;
      return BrowserDos::FindAll(out);
    }
  } world;
  WatchingConsole console;
  Use(console);
  Use(world);
  world.SetCurrent("C:\\WORK");
  world.AddDir("C:\\UP\\LOCKED");
  world.AddFile("C:\\UP\\A.TXT", "1");
  BrowserRun run;
  run.program.config.UploadDir = "C:\\UP\\LOCKED";
  // The listing's fault is told; then ".." leads back to C:\UP.
  console.Keys({kEnter, kEnter, kEsc});
  EXPECT_FALSE(run.Browse('B'));
  EXPECT_EQ(DirectoryLine(), "C:\\UP\\");
  EXPECT_EQ(ListName(2), "A.TXT") << "the parent was listed";
}

}  // namespace
}  // namespace tarv::shell
