// A terminal of 24 rows (xterm's default size, a pane of tmux or screen in
// a window of 25): both programs run there. The screen is the same 80x25
// screen; rows 1-24 show as on a terminal of 25 rows and the banner on row
// 25 is left out. The countdown and the pause line after a transfer, on
// row 25 of a tall terminal, stand on row 24 there, under row 1's result.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/pty_harness.h"
#include "support/shell_steps.h"

namespace tarv::e2e {
namespace {

// Brings a freshly started program to the screen under test and says what
// must stand on it once it is there.
using Steps = std::function<void(PtyProgram&)>;

struct Shown {
  std::vector<std::string> rows;  // 1-based: rows[0] is row 1
  std::vector<PcCell> cells;      // row by row
};

Shown Capture(const PtyProgram& p) {
  Shown s;
  for (int row = 1; row <= p.rows(); ++row) {
    s.rows.push_back(p.Row(row));
    for (int col = 1; col <= 80; ++col) s.cells.push_back(p.Cell(col, row));
  }
  return s;
}

// Runs `program` twice with the same steps, on 80x25 and on 80x24, and
// expects the short terminal's row t to be the tall one's row t + top - 1,
// glyph and colours, for every row it shows.
void ExpectRowsFrom(int top, const std::string& program, const std::string& cwd,
                    const std::vector<std::string>& args, const Steps& steps) {
  Shown shown[2];
  for (int rows : {25, 24}) {
    SCOPED_TRACE("80x" + std::to_string(rows));
    PtyProgram p(program, ProgramOptions().Cwd(cwd).Args(args).Size(80, rows));
    steps(p);
    if (::testing::Test::HasFatalFailure()) return;
    p.WaitQuiet(150);
    shown[rows == 24] = Capture(p);
  }
  const Shown &tall = shown[0], &short_ = shown[1];
  ASSERT_EQ(short_.rows.size(), 24u);
  for (int t = 1; t <= 24; ++t) {
    const int row = t + top - 1;
    EXPECT_EQ(short_.rows[t - 1], tall.rows[row - 1]) << "terminal row " << t;
    for (int col = 1; col <= 80; ++col) {
      const PcCell& a = short_.cells[(t - 1) * 80 + col - 1];
      const PcCell& b = tall.cells[(row - 1) * 80 + col - 1];
      if (a.text == " " && b.text == " ") {
        EXPECT_EQ(a.bg, b.bg) << col << "," << t;
        continue;
      }
      EXPECT_TRUE(a.fg == b.fg && a.bg == b.bg && a.blink == b.blink)
          << "colours at " << col << "," << t << " for model row " << row;
    }
  }
}

std::string Entries(int n) {
  static const char* kNames[] = {"Zmodem", "Ymodem",     "Xmodem",    "Kermit", "Sealink",
                                 "Jmodem", "Bimodem",    "Hydra",     "Puma",   "Lynx",
                                 "Telink", "Compuserve", "Megalink",  "Modem7", "Wxmodem",
                                 "Imodem", "Gmodem",     "Last Entry"};
  return kNames[n - 1];
}

class ShortTerminalTest : public ::testing::Test {
 protected:
  ShortTerminalTest() : fake(InstallFakeProtocol(dir)) {
    dir.MakeDir("up");
    dir.Write("up/alpha.txt", "a");
    dir.Write("up/beta.bin", "bb");
    config.upload_dir = dir / "up";
    config.download_dir = dir.path();
  }
  void WriteConfig() { dir.Write("tarv.dat", ConfigText(config)); }

  TempDir dir;
  std::string fake;
  TestConfig config;
};

TEST_F(ShortTerminalTest, MainMenuShowsRowsOneTo24) {
  config.downloads.push_back({"B", "Zmodem", fake});
  WriteConfig();
  ExpectRowsFrom(1, TarvPath(), dir.path(), {},
                 [](PtyProgram& p) { ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump(); });
  // The banner row is left out: nothing of it shows.
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Size(80, 24));
  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  p.WaitQuiet(150);
  EXPECT_FALSE(p.ScreenContains("Tarvane v1.00")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForText("Finished.")) << p.Dump();
  ExpectEndsWithZero(p);
}

TEST_F(ShortTerminalTest, AFullProtocolMenuShowsItsLastEntry) {
  for (int k = 1; k <= 18; ++k) config.downloads.push_back({"B", Entries(k), fake});
  WriteConfig();
  ExpectRowsFrom(1, TarvPath(), dir.path(), {}, [](PtyProgram& p) {
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
    p.SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p.WaitForTextAt(23, "r) Last Entry")) << p.Dump();
    p.SendKeys(term_bytes::Up);  // the highlight on the last entry
  });
}

TEST_F(ShortTerminalTest, TheUploadBrowserShowsItsDirectoryLine) {
  config.uploads.push_back({"S", "Zmodem", fake + " %1"});
  WriteConfig();
  ExpectRowsFrom(1, TarvPath(), dir.path(), {}, [](PtyProgram& p) {
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
    OpenUploadBrowser(p, 'a');
    p.SendKeys(term_bytes::Down);
  });
}

// After a transfer row 1 with its result and the countdown on the last row
// are in view together, with the program's output between them; Esc turns
// the countdown into the pause line, also in view. On a tall terminal the
// same rows stand on rows 1 and 25, cell for cell. The program scrolls its
// output past the screen and then says the transfer was incomplete though
// it returns 0: a failure, in its colour, with R offered.
TEST_F(ShortTerminalTest, TheResultAndTheCountdownOrThePauseLineAreInViewTogether) {
  WriteFile(dir / "scroll.sh",
            "#!/bin/sh\n"
            "i=1; while [ $i -le 40 ]; do echo \"output line $i\"; i=$((i+1)); done\n"
            "printf 'Bytes received:    4096/   9000   BPS:1200\\r\\n'\n"
            "echo 'Transfer incomplete'\n",
            true);
  config.downloads.push_back({"B", "Zmodem", dir / "scroll.sh"});
  config.pause_type = 2;
  config.seconds = 30;
  WriteConfig();
  const std::string countdown =
      "Exiting Program In 30 seconds...enter to bypass...esc to pause...R to retry.";
  const std::string pause = "<Pausing - press enter to continue, R to retry.>";
  Shown shown[2][2];  // [short][countdown, pause]
  for (int rows : {25, 24}) {
    SCOPED_TRACE("80x" + std::to_string(rows));
    PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Size(80, rows));
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
    p.SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p.WaitForText("a) Zmodem")) << p.Dump();
    p.SendKeys("a");
    ASSERT_TRUE(p.WaitForTextAt(rows, countdown)) << p.Dump();
    p.WaitQuiet(150);
    EXPECT_EQ(p.Row(1).rfind("Executing Batch Download Using Zmodem", 0), 0u) << p.Dump();
    EXPECT_NE(p.Row(1).find("Failed: transfer incomplete"), std::string::npos) << p.Dump();
    EXPECT_EQ(p.Cell(1, rows).fg, 12);
    // The program's last lines stay above the line, its result in view.
    bool incomplete = false;
    for (int row = 2; row < rows; ++row)
      incomplete = incomplete || p.Row(row).rfind("Transfer incomplete", 0) == 0;
    EXPECT_TRUE(incomplete) << p.Dump();
    EXPECT_TRUE(p.ScreenContains("output line 40")) << p.Dump();
    shown[rows == 24][0] = Capture(p);
    p.SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p.WaitForTextAt(rows, pause)) << p.Dump();
    p.WaitQuiet(150);
    EXPECT_TRUE(p.Cell(1, rows).blink);
    EXPECT_NE(p.Row(1).find("Failed: transfer incomplete"), std::string::npos) << p.Dump();
    shown[rows == 24][1] = Capture(p);
    p.SendKeys(term_bytes::Enter);
    ExpectEndsWithZero(p);
    EXPECT_TRUE(p.ScreenContains(pause)) << "the last frame stays\n" << p.Dump();
  }
  if (HasFatalFailure()) return;
  // Row 1 and the finish's line, cell for cell: the short terminal's row 24
  // is the tall one's row 25.
  for (int k = 0; k < 2; ++k) {
    const Shown &tall = shown[0][k], &short_ = shown[1][k];
    ASSERT_EQ(short_.rows.size(), 24u);
    for (auto [t, row] : {std::pair{1, 1}, std::pair{24, 25}}) {
      EXPECT_EQ(short_.rows[t - 1], tall.rows[row - 1]) << "terminal row " << t;
      for (int col = 1; col <= 80; ++col) {
        const PcCell& a = short_.cells[(t - 1) * 80 + col - 1];
        const PcCell& b = tall.cells[(row - 1) * 80 + col - 1];
        EXPECT_TRUE(a.fg == b.fg && a.bg == b.bg && a.blink == b.blink)
            << "colours at " << col << "," << t << " for model row " << row;
      }
    }
  }
}

// With --again the main menu comes back in its own view, rows 1-24.
TEST_F(ShortTerminalTest, AgainTheMainMenuComesBackAsBefore) {
  config.downloads.push_back({"B", "Zmodem", fake});
  config.pause_type = 1;
  WriteConfig();
  ExpectRowsFrom(1, TarvPath(), dir.path(), {"--again"}, [](PtyProgram& p) {
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
    p.SendKeys(term_bytes::PgDn);
    ASSERT_TRUE(p.WaitForText("a) Zmodem")) << p.Dump();
    p.SendKeys("a");
    ASSERT_TRUE(p.WaitForText("<Pausing - press enter to continue.>")) << p.Dump();
    p.SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p.WaitForTextGone("<Pausing")) << p.Dump();
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  });
}

// The editor's screens, each on a terminal of 24 rows as on one of 25.
TEST_F(ShortTerminalTest, TheEditorsScreens) {
  config.downloads.push_back({"B", "Zmodem", fake});
  config.uploads.push_back({"S", "Zmodem", fake + " %1"});
  WriteConfig();
  struct Screen {
    const char* key;
    const char* shows;
  };
  const Screen screens[] = {
      {"", "1) General Configuration"},
      {"1", "Number Of Down Protocols:"},
      {"2", "Downloads"},
      {"3", "Uploads"},
      {"4", "Change Background Color"},
      {"5", "Save Changes?"},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.shows);
    ExpectRowsFrom(1, TarvcfgPath(), dir.path(), {}, [&s](PtyProgram& p) {
      ASSERT_TRUE(p.WaitForText("1) General Configuration")) << p.Dump();
      p.WaitQuiet(100);
      if (*s.key) p.SendKeys(s.key);
      ASSERT_TRUE(p.WaitForText(s.shows)) << p.Dump();
    });
  }
}

}  // namespace
}  // namespace tarv::e2e
