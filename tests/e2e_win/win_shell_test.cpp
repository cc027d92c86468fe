// tarv.exe under wine as a user meets it: the main menu cell for cell as the
// POSIX tarv draws it, the ways out, the size notice and a resize.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_win/win_support.h"

namespace tarv::e2e {
namespace {

TestConfig MenuConfig() {
  TestConfig config;
  config.colours[0] = 2;   // main menu background: green
  config.colours[1] = 11;  // foreground: light cyan
  config.colours[2] = 14;  // header: yellow
  config.downloads.push_back({"S", "Zmodem", "x %1"});
  config.uploads.push_back({"S", "Zmodem", "x %1"});
  return config;
}

// Every cell of the two screens alike: glyph, colours and blinking. A
// blank shows no foreground, and neither side sends one for it.
void ExpectSameScreen(const PtyProgram& posix, const PtyProgram& win, const std::string& what) {
  int differ = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      PcCell a = posix.Cell(col, row), b = win.Cell(col, row);
      const bool blank = a.text == " " && b.text == " ";
      if (a.text == b.text && (blank || (a.fg == b.fg && a.blink == b.blink)) && a.bg == b.bg)
        continue;
      if (++differ <= 10) {
        ADD_FAILURE() << what << ": cell " << col << "," << row << " is '" << b.text << "' " << b.fg
                      << "/" << b.bg << " on Windows, '" << a.text << "' " << a.fg << "/" << a.bg
                      << " on POSIX";
      }
    }
  }
  EXPECT_EQ(differ, 0) << what << "\nPOSIX:\n" << posix.Dump() << "\nWindows:\n" << win.Dump();
}

TEST(WinShell, MainMenuCellForCellAsOnPosix) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(MenuConfig()));
  PtyProgram posix(TarvPath(), ProgramOptions().Cwd(dir.path()));
  ASSERT_TRUE(posix.WaitForTextAt(8, "Main Menu")) << posix.Dump();
  posix.WaitQuiet();
  PtyProgram win(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path())));
  ASSERT_TRUE(win.WaitForTextAt(8, "Main Menu", kWineStartMs)) << win.Dump();
  win.WaitQuiet();
  ExpectSameScreen(posix, win, "main menu");
  EXPECT_FALSE(win.CursorVisible());

  // The main menu ignores keys it does not name, Ctrl+C among them.
  win.SendKeys("\x03");
  win.SendKeys("q");
  win.WaitQuiet(300);
  EXPECT_FALSE(win.Exited()) << "Ctrl+C or a stray key ended the shell";

  for (PtyProgram* p : {&posix, &win}) {
    p->SendKeys(term_bytes::Esc);
    ASSERT_TRUE(p->WaitForText("Finished.", kWineStartMs)) << p->Dump();
    auto st = p->WaitExit(kWineStartMs);
    ASSERT_TRUE(st.has_value()) << p->Dump();
    EXPECT_TRUE(st->exited);
    EXPECT_EQ(st->code, 0);
  }
  ExpectSameScreen(posix, win, "after Esc");
  EXPECT_TRUE(win.CursorVisible());
}

TEST(WinShell, MenusOpenAsOnPosix) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(MenuConfig()));
  PtyProgram posix(TarvPath(), ProgramOptions().Cwd(dir.path()));
  PtyProgram win(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path())));
  ASSERT_TRUE(posix.WaitForTextAt(8, "Main Menu")) << posix.Dump();
  ASSERT_TRUE(win.WaitForTextAt(8, "Main Menu", kWineStartMs)) << win.Dump();
  struct Step {
    std::string_view key;
    const char* wait_for;
  };
  const Step steps[] = {{term_bytes::PgDn, "Download Protocols"},
                        {term_bytes::Esc, "Main Menu"},
                        {term_bytes::PgUp, "Upload Protocols"},
                        {term_bytes::Down, "Upload Protocols"},
                        {term_bytes::Esc, "Main Menu"}};
  for (const Step& s : steps) {
    for (PtyProgram* p : {&posix, &win}) {
      p->SendKeys(s.key);
      ASSERT_TRUE(p->WaitForText(s.wait_for)) << s.wait_for << "\n" << p->Dump();
      p->WaitQuiet(300);
    }
    ExpectSameScreen(posix, win, s.wait_for);
  }
}

// A console too small for the screen from the start shows the notice alone.
TEST(WinShell, SmallConsoleShowsTheNotice) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(MenuConfig()));
  PtyProgram win(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path()).Size(60, 20)));
  ASSERT_TRUE(win.WaitForText("80x25", kWineStartMs)) << win.Dump();
  win.WaitQuiet();
  int shown = 0;
  for (int row = 1; row <= win.rows(); ++row)
    if (win.Row(row).find_first_not_of(' ') != std::string::npos) ++shown;
  EXPECT_EQ(shown, 1) << "the notice is one line\n" << win.Dump();
  EXPECT_TRUE(win.ScreenContains("60x20")) << win.Dump();
  EXPECT_FALSE(win.ScreenContains("Main Menu"));
  // As on POSIX, q leaves the program from the notice.
  win.SendKeys("q");
  auto st = win.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << win.Dump();
  EXPECT_EQ(st->code, 0);
}

// Wine's console on a pseudo-terminal keeps its size when the terminal's
// changes, so the window is changed through the console itself, by a
// program run from the command interpreter (%COMSPEC%, wine's cmd.exe): it
// makes the window 60x20 and leaves a process behind that makes it 80x25
// again a moment later. The notice comes after the interpreter, the screen
// after the second change, each cell as on POSIX.
TEST(WinShell, SizeNoticeAndRedrawAfterTheWindowChanges) {
  TempDir dir;
  dir.Write("tarv.dat", ConfigText(MenuConfig()));
  PtyProgram win(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path())));
  ASSERT_TRUE(win.WaitForTextAt(8, "Main Menu", kWineStartMs)) << win.Dump();
  win.SendKeys("s");
  ASSERT_TRUE(win.WaitForTextAt(1, "Type EXIT To Return To Tarvane.")) << win.Dump();
  ASSERT_TRUE(win.WaitForText(">", kWineStartMs)) << "the interpreter's prompt\n" << win.Dump();
  win.SendKeys(WindowsPath(WindowsBinary("tests/console_window.exe")) + " 60 20 3000 80 25\r");
  win.SendKeys("exit\r");
  ASSERT_TRUE(win.WaitForText("(now 60x20)", 8000)) << win.Dump();
  EXPECT_FALSE(win.ScreenContains("Main Menu")) << win.Dump();
  // Keys typed meanwhile wait for the screen.
  win.SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(win.WaitForText("Download Protocols", 8000)) << win.Dump();
  win.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(win.WaitForTextGone("Download Protocols")) << win.Dump();
  win.WaitQuiet();
  PtyProgram posix(TarvPath(), ProgramOptions().Cwd(dir.path()));
  ASSERT_TRUE(posix.WaitForTextAt(8, "Main Menu")) << posix.Dump();
  posix.WaitQuiet();
  ExpectSameScreen(posix, win, "after the window grew again");

  win.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(win.WaitForText("Finished.")) << win.Dump();
  auto st = win.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->code, 0);
}

// Ctrl+C while a protocol program runs cancels it and ends the program, not
// the shell, which finishes as after any failed transfer. The program
// ignores Ctrl+C, so that only the cancel's end after its grace stops it
// (one that ends on the event by itself may be seen gone before the
// shell's handler has run). (Wine cannot raise Ctrl+Break on a console on a
// pseudo-terminal, so the shell's own end on it is not tested here.)
TEST(WinShell, CtrlCCancelsTheProgramAndTheShellFinishes) {
  TempDir dir;
  TestConfig config = MenuConfig();
  config.downloads[0] = {"S", "Waits",
                         WindowsPath(WindowsBinary("tests/port_echo.exe")) + " --ignore-ctrl-c %1"};
  dir.Write("tarv.dat", ConfigText(config));
  PtyProgram win(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path())));
  ASSERT_TRUE(win.WaitForTextAt(8, "Main Menu", kWineStartMs)) << win.Dump();
  win.SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(win.WaitForText("Download Protocols")) << win.Dump();
  win.SendKeys("a");
  ASSERT_TRUE(win.WaitForText("Enter File To Download:")) << win.Dump();
  win.SendKeys("x\r");
  ASSERT_TRUE(win.WaitForTextAt(1, "Executing Single Download Using Waits")) << win.Dump();
  win.WaitQuiet(1000);
  ASSERT_FALSE(win.Exited()) << "the program should wait for a line";
  win.SendKeys("\x03");
  auto st = win.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << "Ctrl+C did not end the program\n" << win.Dump();
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 0) << "the shell ends as after a failed transfer\n" << win.Dump();
  EXPECT_FALSE(win.ScreenContains("echo:")) << win.Dump();
  // The console's Ctrl+C event is the transfer's cancel: row 1 says so.
  EXPECT_NE(win.Row(1).find("  Cancelled"), std::string::npos) << win.Dump();
}

// The usage and version answer on standard output without a console.
TEST(WinShell, HelpAndVersionOfEachProgram) {
  struct Case {
    std::string exe, arg, starts;
  };
  const Case cases[] = {
      {TarvExe(), "--help", "Usage: tarv "},
      {TarvExe(), "--version", "tarv (Tarvane) "},
      {TarvcfgExe(), "--help", "Usage: tarvcfg "},
      {TarvcfgExe(), "--version", "tarvcfg (Tarvane) "},
      // Longer than the screen: its last line.
      {TarvportExe(), "--help", "or not kept by the device."},
      {TarvportExe(), "--version", "tarvport (Tarvane) "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PtyProgram p(Wine(), UnderWine(c.exe, WineOptions().Cwd(dir.path()), {c.arg}));
    auto st = p.WaitExit(kWineStartMs);
    ASSERT_TRUE(st.has_value()) << c.exe << " " << c.arg;
    EXPECT_EQ(st->code, 0) << c.exe << " " << c.arg;
    EXPECT_TRUE(p.ScreenContains(c.starts)) << c.exe << " " << c.arg << "\n" << p.Dump();
  }
}

// Windows terminal programs hand no line over on standard streams: the
// mode for them is refused before the console is touched.
TEST(WinShell, LineOnStdioIsNotOffered) {
  TempDir dir;
  PtyProgram p(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path()), {"--line-on-stdio"}));
  auto st = p.WaitExit(kWineStartMs);
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 1);
  EXPECT_TRUE(p.ScreenContains("tarv: --line-on-stdio is not available on Windows")) << p.Dump();
}

// The command lines of both programs are read from the process's UTF-16
// one: a configuration named outside the ANSI code page is found.
TEST(WinShell, ConfigNamedOutsideTheCodePageIsFoundByBothPrograms) {
  TempDir dir;
  const std::string name = "\xd1\x80\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe.dat";  // радио.dat
  dir.Write(name, ConfigText(MenuConfig()));
  {
    PtyProgram p(Wine(), UnderWine(TarvExe(), WineOptions().Cwd(dir.path()), {"-c", name}));
    ASSERT_TRUE(p.WaitForTextAt(8, "Main Menu", kWineStartMs)) << p.Dump();
    p.WaitQuiet();
    p.SendKeys(term_bytes::Esc);
    ExpectEndsWithZero(p, kWineStartMs);
  }
  {
    PtyProgram p(Wine(), UnderWine(TarvcfgExe(), WineOptions().Cwd(dir.path()), {"-c", name}));
    ASSERT_TRUE(p.WaitForText("Main Menu", kWineStartMs)) << p.Dump();
    p.WaitQuiet();
    // The general settings show the file's download directory: it was read.
    EXPECT_FALSE(p.ScreenContains("Creating")) << p.Dump();
  }
}

// A first run that finds no configuration names the example beside
// tarv.exe, as the folder the programs ship in holds it: in
// examples\windows, or copied in as tarv.dat.
TEST(WinShell, TheFirstRunsNoteNamesTheExampleBesideTheProgram) {
  for (const std::string example : {"bin/examples/windows/tarv.dat", "bin/tarv.dat"}) {
    SCOPED_TRACE(example);
    TempDir dir;
    dir.MakeDir("bin/examples/windows");
    dir.MakeDir("work");
    std::filesystem::copy_file(TarvExe(), dir / "bin/tarv.exe");
    dir.Write(example, ConfigText(MenuConfig()));
    PtyProgram p(Wine(), UnderWine(dir / "bin/tarv.exe", WineOptions().Cwd(dir / "work")));
    ASSERT_TRUE(p.WaitForText("Config file not found", kWineStartMs)) << p.Dump();
    p.WaitQuiet();
    p.SendKeys(term_bytes::Enter);
    ExpectEndsWithZero(p, kWineStartMs);
    // The note wraps at the console's edge: its rows read as one.
    std::string text;
    for (int row = 1; row <= 25; ++row) text += p.Row(row);
    EXPECT_NE(text.find("or copy " + WindowsPath(dir / example)), std::string::npos) << p.Dump();
  }
}

}  // namespace
}  // namespace tarv::e2e
