// The history screen over the main menu: an empty, a short and a huge log;
// moving, one transfer whole, and Esc back to the main menu cell for cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell_fixture.h"
#include "transfer/transfer_log.h"

namespace tarv::shell {
namespace {

std::vector<Cell> AllCells() {
  std::vector<Cell> out;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kColumns; ++col) out.push_back(World::At(col, row));
  return out;
}

TransferRecord Record(int n, std::vector<std::string> files = {"C:\\UP\\A.TXT"}) {
  TransferRecord r;
  r.start = {2026, 12, 24, 10 + n % 10, n % 60, 0, 60};
  r.download = n % 2 == 0;
  r.kind = 'B';
  r.entry = "Entry " + std::to_string(n);
  r.end = n % 3 == 0 ? "exit 3" : "ok";
  r.port = "2";
  r.speed = "57600";
  r.elapsed_ms = 1500;
  r.bytes = 1000L * n;
  r.files = std::move(files);
  return r;
}

struct HistoryWorld : World {
  HistoryWorld() { LoadProgram(); }
  void Log(const std::string& text) { dos.AddFile(dos.log_path, text); }
  // The main menu drawn, then `keys` through it.
  Outcome Menu(const std::vector<int>& keys) {
    MainMenu menu(program);
    return Drive(menu, keys);
  }
  // H on the main menu, then `keys` on the history; the cells as the last
  // of them left them (the screen is then waiting for more).
  void History(const std::vector<int>& keys) {
    Keys(keys);
    try {
      Menu({'H'});
      FAIL() << "the history closed";
    } catch (const KeyScriptExhausted&) {
    }
  }
};

TEST(History, AnEmptyOrMissingLogSaysSo) {
  for (bool file : {false, true}) {
    HistoryWorld w;
    if (file) w.Log("");
    w.History({});
    EXPECT_NE(w.Row(2).find("Transfer History"), std::string::npos) << w.Row(2);
    EXPECT_EQ(w.Row(4, 4, 20), "No transfers yet.");
    // Enter has nothing to show.
    w.History({Key::Enter.code()});
    EXPECT_EQ(w.Row(4, 4, 20), "No transfers yet.");
  }
}

TEST(History, AShortLogNewestFirstInTheMainMenusColours) {
  HistoryWorld w;
  w.Log(LogLine(Record(1)) + LogLine(Record(2, {"/up/one.bin", "/up/two.bin", "/up/three.bin"})) +
        LogLine(Record(3, {})));
  w.History({});
  const MenuColors& c = w.program.config.MainMenuColors;
  EXPECT_EQ(w.Row(3, 4, 77),
            "When             Dir  Entry        File                    Bytes Result   ");
  EXPECT_EQ(w.Row(4, 4, 77),
            "2026-12-24 13:03 Up   Entry 3                              3,000 Failed   ");
  EXPECT_EQ(w.Row(5, 4, 77),
            "2026-12-24 12:02 Down Entry 2      one.bin +2              2,000 Completed");
  EXPECT_EQ(w.Row(6, 4, 77),
            "2026-12-24 11:01 Up   Entry 1      A.TXT                   1,000 Completed");
  EXPECT_TRUE(w.Colours(4, 4, 77, c.HighlightForeground, c.HighlightBackground));
  EXPECT_TRUE(w.Colours(5, 4, 77, c.Foreground, c.Background));
  EXPECT_TRUE(w.Colours(3, 4, 77, c.Header, c.Background));
  EXPECT_TRUE(w.Background(10, 3, 78, c.Background));
  // The raised frame: top and left edges white, bottom and right black.
  EXPECT_EQ(w.Row(2, 2, 23), "┌─┤ Transfer History ├");
  EXPECT_EQ(w.Row(23, 2, 3), "└─");
  EXPECT_EQ(w.Row(10, 2, 2) + w.Row(10, 79, 79), "││");
  struct Edge {
    int col, row, fg;
  };
  for (const Edge& e :
       {Edge{2, 2, colour::White}, Edge{79, 2, colour::Black}, Edge{2, 10, colour::White},
        Edge{79, 10, colour::Black}, Edge{2, 23, colour::White}, Edge{50, 23, colour::Black}})
    EXPECT_EQ(World::At(e.col, e.row).fg, e.fg) << e.col << "," << e.row;
  EXPECT_EQ(World::At(6, 2).fg, c.Header);

  // Down moves the highlight; up from the first wraps to the last.
  w.History({Key::Down.code()});
  EXPECT_TRUE(w.Colours(5, 4, 77, c.HighlightForeground, c.HighlightBackground));
  EXPECT_TRUE(w.Colours(4, 4, 77, c.Foreground, c.Background));
  w.History({Key::Up.code()});
  EXPECT_TRUE(w.Colours(6, 4, 77, c.HighlightForeground, c.HighlightBackground));

  // Enter: the transfer whole, every file.
  w.History({Key::Down.code(), Key::Enter.code()});
  EXPECT_NE(w.Row(2).find("Transfer"), std::string::npos);
  auto text = [&](int row) { return TrimRight(w.Row(row, 4, 77)); };
  EXPECT_EQ(text(3), "Started    2026-12-24T12:02:00+01:00");
  EXPECT_EQ(text(4), "Direction  download");
  EXPECT_EQ(text(5), "Kind       B (batch)");
  EXPECT_EQ(text(6), "Entry      Entry 2");
  EXPECT_EQ(text(7), "End        Completed");
  EXPECT_EQ(text(8), "Seconds    1.5");
  EXPECT_EQ(text(9), "Bytes      2,000");
  EXPECT_EQ(text(10), "Line       port 2 at 57600");
  EXPECT_EQ(text(11), "Files      3");
  EXPECT_EQ(text(12), "           /up/one.bin");
  EXPECT_EQ(text(13), "           /up/two.bin");
  EXPECT_EQ(text(14), "           /up/three.bin");
  // Esc goes back to the list, where it was.
  w.History({Key::Down.code(), Key::Enter.code(), Key::Esc.code()});
  EXPECT_TRUE(w.Colours(5, 4, 77, c.HighlightForeground, c.HighlightBackground));
}

TEST(History, EscGoesBackToTheMainMenuCellForCell) {
  HistoryWorld w;
  w.Log(LogLine(Record(1)));
  // Drawn twice: the colours of the blanks a clear leaves are those the
  // drawing before left set.
  w.Menu({});
  w.Menu({});
  const std::vector<Cell> menu = AllCells();
  w.Keys({Key::Down.code(), Key::Enter.code(), Key::Esc.code(), Key::Esc.code()});
  EXPECT_TRUE(w.Menu({'H'}).stays());
  const std::vector<Cell> back = AllCells();
  for (size_t i = 0; i < back.size(); ++i)
    ASSERT_EQ(back[i], menu[i]) << "column " << i % kColumns + 1 << " row " << i / kColumns + 1;
  // Up, whose second code is that of "H", does not open it.
  w.Menu({Key::Up.code()});
  EXPECT_EQ(w.Row(2).find("Transfer History"), std::string::npos) << w.Row(2);
}

TEST(History, AHugeLogIsReadOnlyAtItsEnd) {
  HistoryWorld w;
  std::string log;
  const int count = 20000;
  for (int n = 1; n <= count; ++n) log += LogLine(Record(n));
  ASSERT_GT(log.size(), kHistoryTailBytes * 2);
  w.Log(log);
  w.History({});
  EXPECT_EQ(w.Row(4, 4, 37), "2026-12-24 10:20 Down Entry 20000 ");
  // End: the oldest line the tail held, whole.
  w.History({Key::End.code()});
  const std::string last = w.Row(21, 4, 77);
  const size_t entry = last.find("Entry ");
  ASSERT_NE(entry, std::string::npos) << last;
  const int oldest = std::stoi(last.substr(entry + 6));
  EXPECT_GT(oldest, count - static_cast<int>(kHistoryTailBytes / 60));
  EXPECT_LT(oldest, count - 1000);
  EXPECT_TRUE(w.Colours(21, 4, 77, w.program.config.MainMenuColors.HighlightForeground,
                        w.program.config.MainMenuColors.HighlightBackground));
}

TEST(History, NamesWithControlBytesShowAsQuestionMarks) {
  HistoryWorld w;
  w.Log(LogLine(Record(1, {"/up/tab\there"})));
  w.History({});
  EXPECT_EQ(w.Row(4, 39, 53), "tab?here       ");
}

TEST(History, NamesShowWhatCp437Can) {
  HistoryWorld w;
  // ü and ß are CP437's; € and the CJK letter are not.
  w.Log(LogLine(Record(1, {"/up/gr\xc3\xbc\xc3\x9f"
                           "e.txt",
                           "/up/b"})) +
        LogLine(Record(2, {"/up/\xe2\x82\xac-\xe6\x97\xa5.txt"})));
  w.History({});
  EXPECT_EQ(w.Row(4, 39, 53), "?-?.txt        ");
  EXPECT_EQ(w.Row(5, 39, 53), "grüße.txt +1   ");
  w.History({Key::Down.code(), Key::Enter.code()});
  EXPECT_EQ(TrimRight(w.Row(12, 4, 77)), "           /up/grüße.txt");
}

TEST(History, LinesOfAnOlderTarvReadInWords) {
  HistoryWorld w;
  w.Log(
      "2026-12-24T18:05:09+01:00\tdownload\tS\tZmodem\t130\t2.0\t-\tfar2.bin\n"
      "2026-12-24T18:06:09+01:00\tupload\tL\tProg\tnot started: not found\t0.0\t-\n"
      "2026-12-24T18:07:09+01:00\tupload\tB\tZmodem\tsignal 9\t0.0\t-\ta\tb\n");
  w.History({});
  EXPECT_EQ(w.Row(4, 4, 77),
            "2026-12-24 18:07 Up   Zmodem       a +1                        - Failed   ");
  EXPECT_EQ(w.Row(5, 69, 77), "Not found");
  EXPECT_EQ(w.Row(6, 4, 77),
            "2026-12-24 18:05 Down Zmodem       far2.bin                    - Failed   ");
  w.History({Key::End.code(), Key::Enter.code()});
  auto text = [&](int row) { return TrimRight(w.Row(row, 4, 77)); };
  EXPECT_EQ(text(5), "Kind       S (single file)");
  EXPECT_EQ(text(7), "End        Failed: exit code 130");
  EXPECT_EQ(text(10), "Line       not logged");
  w.History({Key::Down.code(), Key::Enter.code()});
  EXPECT_EQ(text(5), "Kind       L (program loaded)");
  EXPECT_EQ(text(7), "End        Not started: not found");
  w.History({Key::Enter.code()});
  EXPECT_EQ(text(7), "End        Failed: ended by signal 9");
}

TEST(History, ALogOfExactlyTheTailsLengthShowsItsOldestLine) {
  for (size_t extra : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(extra);
    std::string rest;
    for (int n = 2; rest.size() < kHistoryTailBytes - 2000; ++n) rest += LogLine(Record(n));
    const std::string shortest = LogLine(Record(1, {"/up/"}));
    const size_t pad = kHistoryTailBytes + extra - rest.size() - shortest.size();
    const std::string log = LogLine(Record(1, {"/up/" + std::string(pad, 'p')})) + rest;
    ASSERT_EQ(log.size(), kHistoryTailBytes + extra);
    HistoryWorld w;
    w.Log(log);
    w.History({Key::End.code()});
    // One byte more and the first line is cut at the tail's start: left out.
    EXPECT_EQ(w.Row(21, 4, 37), extra == 0 ? "2026-12-24 11:01 Up   Entry 1     "
                                           : "2026-12-24 12:02 Down Entry 2     ");
  }
}

TEST(History, AHugeLineOfABigBatchLeavesEveryEarlierTransferShown) {
  // As an older tarv logged a batch download of 3,500 names of 80
  // characters: a line longer than the tail.
  HistoryWorld w;
  std::string log;
  for (int n = 1; n <= 30; ++n) log += LogLine(Record(n));
  std::string big = LogLine(Record(31, {}));
  big.erase(big.find("\t\t"));  // no later fields, no cap: as it was
  for (int i = 0; i < 3500; ++i) big += "\t" + std::string(80, 'n') + std::to_string(i);
  ASSERT_GT(big.size(), size_t{294} * 1000);
  w.Log(log + big + "\n" + LogLine(Record(32)));
  w.History({});
  EXPECT_EQ(w.Row(4, 4, 37), "2026-12-24 12:32 Down Entry 32    ");
  EXPECT_EQ(w.Row(5, 4, 37), "2026-12-24 11:31 Up   Entry 31    ");
  EXPECT_EQ(w.Row(5, 39, 53), "nnnnnnnn +3,499");
  w.History({Key::End.code()});
  EXPECT_EQ(w.Row(21, 4, 37), "2026-12-24 11:01 Up   Entry 1     ");
  // A tail of nothing but one cut line says so rather than "No transfers yet."
  HistoryWorld cut;
  cut.Log(std::string(kHistoryMostBytes + 10, 'x') + "\n");
  cut.History({});
  EXPECT_EQ(cut.Row(4, 4, 43), "The log's last line is too long to show.");
}

// `n` times `key`, after `before`.
std::vector<int> Times(int n, Key key, std::vector<int> before = {}) {
  for (int i = 0; i < n; ++i) before.push_back(key.code());
  return before;
}

// The entry number a row of the list shows; 0 for a blank row.
int EntryOnRow(const HistoryWorld& w, int row) {
  const std::string entry = TrimRight(w.Row(row, 26, 37));
  return entry.empty() ? 0 : std::stoi(entry.substr(6));
}

// Forty transfers, eighteen lines a page: each key sequence leaves the page
// starting at `top` (the entry on row 4; the newest is 40) and the entry
// `lit` highlighted, every line of the page in order.
TEST(History, TheListScrollsAPageAndALineAtATime) {
  HistoryWorld w;
  std::string log;
  for (int n = 1; n <= 40; ++n) log += LogLine(Record(n));
  w.Log(log);
  const Key PgDn = Key::PgDn, PgUp = Key::PgUp, Down = Key::Down, Up = Key::Up;
  const struct {
    const char* what;
    std::vector<int> keys;
    int top, lit;
  } cases[] = {
      {"at the start", {}, 40, 40},
      {"PgDn: eighteen lines on, the page follows", Times(1, PgDn), 39, 22},
      {"PgDn twice", Times(2, PgDn), 21, 4},
      {"PgDn stops at the oldest", Times(3, PgDn), 18, 1},
      {"PgUp from the oldest", Times(1, PgUp, Times(3, PgDn)), 19, 19},
      {"PgUp stops at the newest", Times(3, PgUp, Times(1, PgDn)), 40, 40},
      {"End, then PgUp twice", Times(2, PgUp, {Key::End.code()}), 37, 37},
      {"End, Home", {Key::End.code(), Key::Home.code()}, 40, 40},
      {"Down to the page's last line: no scroll", Times(17, Down), 40, 23},
      {"Down past it: the page moves one line", Times(18, Down), 39, 22},
      {"Down five, then PgDn", Times(1, PgDn, Times(5, Down)), 34, 17},
      {"Up back to the page's first line: no scroll", Times(17, Up, Times(18, Down)), 39, 39},
      {"Up past it: the page moves one line", Times(18, Up, Times(18, Down)), 40, 40},
      {"Up from the newest wraps to the oldest", Times(1, Up), 18, 1},
      {"Down from the oldest wraps to the newest", Times(1, Down, {Key::End.code()}), 40, 40},
  };
  const MenuColors& c = w.program.config.MainMenuColors;
  for (const auto& k : cases) {
    w.History(k.keys);
    for (int row = 4; row <= 21; ++row) {
      const int entry = k.top - (row - 4);
      ASSERT_EQ(EntryOnRow(w, row), entry) << k.what << ", row " << row;
      const bool lit = entry == k.lit;
      EXPECT_TRUE(w.Colours(row, 4, 77, lit ? c.HighlightForeground : c.Foreground,
                            lit ? c.HighlightBackground : c.Background))
          << k.what << ", row " << row << (lit ? " lit" : " not lit");
    }
  }
}

// One transfer whole with thirty files, ten rows of them: the files scroll
// a line, a page, to either end, and never past the last.
TEST(History, TheWholeTransfersFilesScroll) {
  HistoryWorld w;
  std::vector<std::string> files;
  for (int n = 1; n <= 30; ++n) files.push_back("/up/f" + std::to_string(100 + n) + ".bin");
  w.Log(LogLine(Record(1, files)));
  const Key PgDn = Key::PgDn, PgUp = Key::PgUp, Down = Key::Down, Up = Key::Up;
  const struct {
    const char* what;
    std::vector<int> keys;
    int first;  // the file on the first of the ten rows
  } cases[] = {
      {"at the start", {}, 1},
      {"Down", Times(1, Down), 2},
      {"Up at the first", Times(1, Up), 1},
      {"PgDn", Times(1, PgDn), 11},
      {"PgDn twice: the last page", Times(2, PgDn), 21},
      {"PgDn stops at the last page", Times(3, PgDn), 21},
      {"Down stops there too", Times(25, Down), 21},
      {"PgDn, PgUp", Times(1, PgUp, Times(1, PgDn)), 1},
      {"End", {Key::End.code()}, 21},
      {"End, Up", {Key::End.code(), Key::Up.code()}, 20},
      {"End, PgUp", {Key::End.code(), Key::PgUp.code()}, 11},
      {"End, Home", {Key::End.code(), Key::Home.code()}, 1},
  };
  for (const auto& k : cases) {
    std::vector<int> keys = {Key::Enter.code()};
    keys.insert(keys.end(), k.keys.begin(), k.keys.end());
    w.History(keys);
    ASSERT_EQ(TrimRight(w.Row(11, 4, 77)), "Files      30") << k.what;
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(TrimRight(w.Row(12 + i, 4, 77)),
                "           /up/f" + std::to_string(100 + k.first + i) + ".bin")
          << k.what << ", row " << 12 + i;
    EXPECT_EQ(TrimRight(w.Row(22, 4, 77)).substr(0, 7), "Up/Down")
        << k.what << ": ten rows of files";
  }
}

}  // namespace
}  // namespace tarv::shell
