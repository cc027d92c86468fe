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
  r.end = n % 3 == 0 ? "3" : "0";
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
            "2026-12-24 13:03 Up   Entry 3                              3,000 Exit 3   ");
  EXPECT_EQ(w.Row(5, 4, 77),
            "2026-12-24 12:02 Down Entry 2      one.bin +2              2,000 OK       ");
  EXPECT_EQ(w.Row(6, 4, 77),
            "2026-12-24 11:01 Up   Entry 1      A.TXT                   1,000 OK       ");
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
  EXPECT_EQ(text(5), "Kind       B");
  EXPECT_EQ(text(6), "Entry      Entry 2");
  EXPECT_EQ(text(7), "End        0");
  EXPECT_EQ(text(8), "Seconds    1.5");
  EXPECT_EQ(text(9), "Bytes      2,000");
  EXPECT_EQ(text(10), "Files      3");
  EXPECT_EQ(text(11), "           /up/one.bin");
  EXPECT_EQ(text(12), "           /up/two.bin");
  EXPECT_EQ(text(13), "           /up/three.bin");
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

}  // namespace
}  // namespace tarv::shell
