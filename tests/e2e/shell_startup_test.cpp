// The shell as a user meets it in a terminal: start-up with and without a
// configuration, the main menu's cells and colours, the ways out (Esc, a
// broken file, SIGTERM) and what each leaves of the terminal, and the size
// notice.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>

#include "config/config_file.h"
#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

// Colours chosen apart from the white and black of the frame, so that a
// piece drawn in the wrong colour shows.
TestConfig MenuConfig() {
  TestConfig config;
  config.colours[0] = 2;   // main menu background: green
  config.colours[1] = 11;  // foreground: light cyan
  config.colours[2] = 14;  // header: yellow
  config.downloads.push_back({"S", "Zmodem", "/bin/true %1"});
  config.uploads.push_back({"S", "Zmodem", "/bin/true %1"});
  return config;
}

// "line N" with no digit after it, so that line 1 does not match line 12.
bool MentionsLine(const std::string& report, int n) {
  std::string want = "line " + std::to_string(n);
  for (size_t pos = report.find(want); pos != std::string::npos; pos = report.find(want, pos + 1)) {
    size_t after = pos + want.size();
    if (after == report.size() || !isdigit(static_cast<unsigned char>(report[after]))) return true;
  }
  return false;
}

bool NoAlternateScreen(const PtyProgram& p) {
  return !p.RawContains("\x1b[?1049h") && !p.RawContains("\x1b[?1047h") &&
         !p.RawContains("\x1b[?47h");
}

TEST(ShellStartup, MainMenuCellsAndColours) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(MenuConfig()));
  PtyProgram p(TarvPath(), ProgramOptions().Env("TERM", "xterm-256color").Cwd(dir.path()));
  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  p.WaitQuiet();

  // The header at columns 22..30 of row 8, on the menu background.
  EXPECT_EQ(p.Text(8, 22, 30), "Main Menu");
  for (int col = 22; col <= 30; ++col) {
    PcCell c = p.Cell(col, 8);
    EXPECT_EQ(c.fg, 14) << "header column " << col;
    EXPECT_EQ(c.bg, 2) << "header column " << col;
  }
  // An item line: its text in Foreground, its frame in white and black.
  EXPECT_EQ(p.Text(12, 24, 46), "[PGDN] - Download Files") << p.Dump();
  EXPECT_EQ(p.Cell(24, 12).fg, 11);
  EXPECT_EQ(p.Cell(24, 12).bg, 2);
  EXPECT_EQ(p.Cell(46, 12).fg, 11);
  EXPECT_EQ(p.Cell(18, 12).text, "│");
  EXPECT_EQ(p.Cell(18, 12).fg, 15);
  EXPECT_EQ(p.Cell(16, 12).text, "■");
  EXPECT_EQ(p.Cell(16, 12).fg, 0);
  EXPECT_EQ(p.Text(6, 18, 19), "┌─");
  EXPECT_EQ(p.Text(11, 24, 44), "[PGUP] - Upload Files");
  EXPECT_EQ(p.Text(13, 24, 46), " [ESC] - Exit Program  ");

  // The banner black on light grey on row 25; row 20 blank and black.
  EXPECT_EQ(p.Text(25, 1, 13), "Tarvane v1.00") << p.Dump();
  for (int col : {1, 13, 40, 80}) {
    EXPECT_EQ(p.Cell(col, 25).bg, 7) << "banner column " << col;
  }
  EXPECT_EQ(p.Cell(1, 25).fg, 0);
  for (int col = 1; col <= 80; ++col) {
    PcCell c = p.Cell(col, 20);
    ASSERT_EQ(c.text, " ") << "row 20 column " << col;
    ASSERT_EQ(c.bg, 0) << "row 20 column " << col;
  }
  EXPECT_FALSE(p.CursorVisible());

  // Home and End as tmux sends them, and a sequence nobody knows, are
  // dropped whole: none of their bytes may act as Esc or as a letter.
  p.SendKeys(term_bytes::TmuxHome);
  p.SendKeys(term_bytes::TmuxEnd);
  p.SendKeys("\x1b[99~");
  p.SendKeys(term_bytes::Home);
  p.WaitQuiet();
  EXPECT_FALSE(p.ScreenContains("Finished.")) << p.Dump();
  EXPECT_FALSE(p.Exited());
  EXPECT_EQ(p.Text(8, 22, 30), "Main Menu");

  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForText("Finished.")) << p.Dump();
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << "tarv did not end after Esc";
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.Cooked());
  EXPECT_TRUE(p.CursorVisible());
  EXPECT_TRUE(NoAlternateScreen(p));
  // The message box stays on the screen after the end.
  EXPECT_TRUE(p.ScreenContains("Finished."));
}

TEST(ShellStartup, MissingFileWaitsForEnterAndEndsWithZero) {
  TempDir dir;
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()));
  ASSERT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
      << p.Dump();
  // Only Enter ends the wait.
  p.SendKeys("x");
  p.SendKeys(term_bytes::Esc);
  p.SendKeys(term_bytes::PgDn);
  p.Pump(200);
  EXPECT_FALSE(p.Exited()) << "a key other than Enter ended the wait";
  p.SendKeys(term_bytes::Enter);
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << "tarv did not end after Enter\n" << p.Dump();
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 0);
  EXPECT_TRUE(p.Cooked());
  EXPECT_TRUE(p.CursorVisible());
  EXPECT_FALSE(dir.Exists("tarv.dat"));
}

TEST(ShellStartup, MalformedFileReportsFileAndLine) {
  TempDir dir;
  std::string text = ConfigText(MenuConfig());
  text.replace(0, 1, "40000");  // the download count, line 1
  dir.Write("tarv.dat", text);
  std::string err = dir / "stderr.txt";
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Stderr(err));
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  ASSERT_TRUE(st->exited);
  EXPECT_EQ(st->code, kErrorNumberRange);
  std::string report = ReadFile(err).value_or("");
  EXPECT_NE(report.find("tarv.dat"), std::string::npos) << report;
  EXPECT_TRUE(MentionsLine(report, 1)) << report;
  EXPECT_NE(report.find(std::to_string(kErrorNumberRange)), std::string::npos) << report;
  EXPECT_TRUE(p.Cooked());
  EXPECT_TRUE(p.CursorVisible());
}

TEST(ShellStartup, MalformedFileTable) {
  struct Case {
    const char* what;
    int line;  // 1-based line to replace
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"letters for a number", 5, "yes", kErrorBadNumber},
      {"too many entries", 1, "21", kErrorTooManyEntries},
      {"below -32768", 2, "-40000", kErrorNumberRange},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text = ConfigText(MenuConfig());
    std::string out;
    int line = 1;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      std::string cur = text.substr(pos, end - pos);
      out += (line == c.line ? std::string(c.text) : cur) + "\r\n";
      pos = end + 2;
      ++line;
    }
    dir.Write("tarv.dat", out);
    std::string err = dir / "stderr.txt";
    PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Stderr(err));
    auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_TRUE(st->exited) << c.what;
    EXPECT_EQ(st->code, c.code) << c.what;
    std::string report = ReadFile(err).value_or("");
    EXPECT_NE(report.find("tarv.dat"), std::string::npos) << c.what << ": " << report;
    EXPECT_TRUE(MentionsLine(report, c.line)) << c.what << ": " << report;
    EXPECT_TRUE(p.Cooked()) << c.what;
  }
}

TEST(ShellStartup, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    TempDir dir;
    dir.Write("tarv.dat", ConfigText(MenuConfig()));
    PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()));
    ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
    p.WaitQuiet();
    ASSERT_FALSE(p.Cooked()) << "the menu should run in raw mode";
    ASSERT_FALSE(p.CursorVisible());
    if (sig == SIGTERM) {
      // Ctrl+C is a key in raw mode, not a signal: the menu ignores it.
      p.SendKeys("\x03");
      p.WaitQuiet(100);
      ASSERT_FALSE(p.Exited()) << "Ctrl+C ended the shell";
    }
    p.Signal(sig);
    auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << "tarv ignored signal " << sig;
    EXPECT_FALSE(st->exited) << "signal " << sig;
    EXPECT_EQ(st->signal, sig);
    EXPECT_TRUE(p.Cooked()) << "signal " << sig;
    EXPECT_TRUE(p.CursorVisible()) << "signal " << sig;
  }
}

TEST(ShellStartup, SmallTerminalShowsNoticeThenRedraws) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(MenuConfig()));
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Size(60, 20));
  ASSERT_TRUE(p.WaitUntil([&] {
    for (int row = 1; row <= p.rows(); ++row)
      if (p.Row(row).find_first_not_of(' ') != std::string::npos) return true;
    return false;
  })) << "nothing shown in a 60x20 terminal";
  p.WaitQuiet();
  EXPECT_FALSE(p.ScreenContains("Main Menu")) << p.Dump();
  int shown = 0;
  std::string notice;
  for (int row = 1; row <= p.rows(); ++row)
    if (p.Row(row).find_first_not_of(' ') != std::string::npos) {
      ++shown;
      notice = p.Row(row);
    }
  EXPECT_EQ(shown, 1) << "the notice is one line\n" << p.Dump();
  EXPECT_NE(notice.find("80"), std::string::npos) << notice;
  EXPECT_NE(notice.find("80x24"), std::string::npos) << notice;

  p.Resize(80, 25);
  ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu")) << p.Dump();
  ASSERT_TRUE(p.WaitForTextAt(25, "Tarvane v1.00")) << p.Dump();
  EXPECT_EQ(p.Cell(22, 8).fg, 14);
  EXPECT_EQ(p.Cell(22, 8).bg, 2);

  // Larger than 80x25: the screen stays anchored at the top left.
  p.Resize(100, 30);
  p.WaitQuiet();
  EXPECT_EQ(p.Text(8, 22, 30), "Main Menu") << p.Dump();
  EXPECT_EQ(p.Text(25, 1, 13), "Tarvane v1.00") << p.Dump();
  EXPECT_TRUE(NoAlternateScreen(p));
  p.SendKeys(term_bytes::Esc);
  auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
}

}  // namespace
}  // namespace tarv::e2e
