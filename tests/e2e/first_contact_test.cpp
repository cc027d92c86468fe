// What a new Unix user meets: where the configuration is found, the option
// forms of the command line, and the lines on standard error that tell how
// to go on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace tarv::e2e {
namespace {

// A configuration whose one download entry names where it lives, and runs
// the fake protocol with the port and speed, and ends without a pause.
std::string NamedConfig(const std::string& name, const std::string& fake) {
  TestConfig config;
  config.downloads.push_back({"B", name, fake + " %P %B"});
  return ConfigText(config);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

// The start directory, the XDG folder and HOME of one run, each with or
// without a tarv.dat.
struct Homes {
  TempDir cwd, xdg, home;
  std::string fake = InstallFakeProtocol(cwd);
};

TEST(ConfigLookup, TheOrderOfThePlacesLookedAt) {
  struct Case {
    const char* what;
    bool in_cwd, in_xdg, in_home;
    enum { kXdgSet, kXdgEmpty, kXdgUnset } xdg;
    std::string named;  // -c, relative to the start directory
    std::string shown;  // the download entry shown, empty: none found
    std::string tried;  // what the stderr line names, when none was found
  };
  const std::vector<Case> cases = {
      {"the start directory's file", true, false, false, Case::kXdgSet, "", "Start dir", ""},
      {"the XDG folder's file", false, true, false, Case::kXdgSet, "", "XDG folder", ""},
      {"both: the start directory wins", true, true, false, Case::kXdgSet, "", "Start dir", ""},
      {"XDG empty: ~/.config", false, true, true, Case::kXdgEmpty, "", "Home config", ""},
      {"XDG unset: ~/.config", false, false, true, Case::kXdgUnset, "", "Home config", ""},
      {"neither", false, false, false, Case::kXdgSet, "", "", "tarv.dat, XDG/tarvane/tarv.dat"},
      {"-c to a missing file", true, true, false, Case::kXdgSet, "missing.dat", "", "missing.dat"},
      {"-c to a file", true, false, false, Case::kXdgSet, "named.dat", "Named", ""},
  };
  for (const Case& c : cases) {
    Homes h;
    if (c.in_cwd) h.cwd.Write("tarv.dat", NamedConfig("Start dir", h.fake));
    if (c.in_xdg) h.xdg.Write("tarvane/tarv.dat", NamedConfig("XDG folder", h.fake));
    if (c.in_home) h.home.Write(".config/tarvane/tarv.dat", NamedConfig("Home config", h.fake));
    h.cwd.Write("named.dat", NamedConfig("Named", h.fake));
    ProgramOptions options;
    options.Cwd(h.cwd.path()).Env("HOME", h.home.path()).Stderr(h.cwd / "stderr.txt");
    if (c.xdg == Case::kXdgSet) options.Env("XDG_CONFIG_HOME", h.xdg.path());
    if (c.xdg == Case::kXdgEmpty) options.Env("XDG_CONFIG_HOME", "");
    if (c.xdg == Case::kXdgUnset) options.Unset("XDG_CONFIG_HOME");
    std::vector<std::string> args = {"-d"};
    if (!c.named.empty()) args = {"-d", "-c", c.named};
    options.Args(args);
    PtyProgram p(TarvPath(), options);
    if (!c.shown.empty()) {
      EXPECT_TRUE(p.WaitForText("a) " + c.shown)) << c.what << "\n" << p.Dump();
      p.SendKeys(term_bytes::Esc);
      p.SendKeys(term_bytes::Esc);
      EXPECT_TRUE(p.WaitExit().has_value()) << c.what;
      continue;
    }
    EXPECT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
        << c.what << "\n"
        << p.Dump();
    p.SendKeys(term_bytes::Enter);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what;
    EXPECT_EQ(st->code, 0) << c.what;
    std::string want = c.tried;
    const std::string xdg = "XDG/";
    if (const size_t at = want.find(xdg); at != std::string::npos)
      want.replace(at, xdg.size(), h.xdg.path() + "/");
    const std::string err = Trim(h.cwd.Read("stderr.txt"));
    EXPECT_NE(err.find("tarv: no configuration found (looked for " + want + "); run tarvcfg"),
              std::string::npos)
        << c.what << ": " << err;
    // The build tree's program names the example of its sources.
    EXPECT_NE(err.find(", or copy " + SourcePath("examples/tarv.dat")), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << "one line: " << err;
  }
}

// C on the first run's box runs the editor beside tarv (here a stand-in that
// saves a file) in the start directory; the main menu then comes on it.
TEST(FirstRun, CRunsTheEditorAndGoesOn) {
  TempDir dir, bin;
  const std::string copy = bin / "tarv";
  WriteFile(copy, *ReadFile(TarvPath()), true);
  WriteFile(bin / "tarvcfg",
            "#!/bin/sh\n"
            "printf '%s\\n' \"$*\" > editor-args.txt\n"
            "[ -n \"$STUB_SAVES\" ] && cp \"$STUB_SAVES\" tarv.dat\n"
            "exit 0\n",
            true);
  const std::string fake = InstallFakeProtocol(bin);
  WriteFile(bin / "saved.dat", NamedConfig("Saved By The Editor", fake));
  PtyProgram p(copy, ProgramOptions()
                         .Cwd(dir.path())
                         .Env("XDG_CONFIG_HOME", dir / "xdg")
                         .Env("STUB_SAVES", bin / "saved.dat")
                         .Stderr(bin / "stderr.txt"));
  ASSERT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
      << p.Dump();
  p.SendKeys("c");
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  EXPECT_EQ(dir.Read("editor-args.txt"), "\n") << "the editor takes ./tarv.dat by itself";
  p.SendKeys(term_bytes::PgDn);
  ASSERT_TRUE(p.WaitForText("a) Saved By The Editor")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForText("Finished.")) << p.Dump();
  ASSERT_TRUE(p.WaitExit().has_value());
  EXPECT_EQ(Trim(*ReadFile(bin / "stderr.txt")), "") << "no note once a file was made";
}

// An editor that saves nothing leaves the box standing; Enter then ends.
TEST(FirstRun, AnEditorThatSavesNothingBringsTheBoxBack) {
  TempDir dir, bin;
  const std::string copy = bin / "tarv";
  WriteFile(copy, *ReadFile(TarvPath()), true);
  WriteFile(bin / "tarvcfg", "#!/bin/sh\nexit 0\n", true);
  PtyProgram p(copy, ProgramOptions()
                         .Cwd(dir.path())
                         .Env("XDG_CONFIG_HOME", dir / "xdg")
                         .Stderr(bin / "stderr.txt"));
  ASSERT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
      << p.Dump();
  p.SendKeys("C");
  p.WaitQuiet(200);
  ASSERT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
      << p.Dump();
  EXPECT_FALSE(p.Exited());
  p.SendKeys(term_bytes::Enter);
  const auto st = p.WaitExit();
  ASSERT_TRUE(st.has_value()) << p.Dump();
  EXPECT_EQ(st->code, 0);
  // A copy of the program outside any installation names no example.
  EXPECT_EQ(Trim(*ReadFile(bin / "stderr.txt")),
            "tarv: no configuration found (looked for tarv.dat, " + dir.path() +
                "/xdg/tarvane/tarv.dat); run tarvcfg to make one");
}

// Each box that can be the last thing drawn before an exit ends with a line
// end, as the message box always did: the report or note on standard error
// (here the terminal itself) starts at column 1 of row 12, under the box,
// and the box's lower right corner stands alone in column 71 of row 11.
TEST(FirstRun, WhatFollowsABoxAtExitStartsOnTheRowBelowIt) {
  struct Case {
    const char* what;
    bool editor;
    std::string config;  // tarv.dat's text; empty: none
    std::string box;     // the box's text
    std::string keys;    // sent once the box shows
    std::string line;    // what row 12 starts with; empty: nothing
  };
  TestConfig good;
  good.downloads.push_back({"S", "Zmodem", "/bin/true %1"});
  const std::string good_text = ConfigText(good);
  std::vector<std::string> lines = SplitLines(good_text);
  lines[1] = "x";  // the upload count
  std::string malformed;
  for (const std::string& line : lines) malformed += line + "\r\n";
  const Case cases[] = {
      {"no tarv.dat, Enter", false, "", "Config file not found or error. Run Config. Press Enter.",
       std::string(term_bytes::Enter), "tarv: no configuration found"},
      {"a malformed file", false, malformed, "Reading Configuration File.", "",
       "tarv: error 106: "},
      {"a malformed file, the editor", true, malformed, "Opening and Reading Configuration File",
       "", "tarvcfg: error 106: "},
      {"the editor took the file away", false, good_text, "Finished With Program Error.", "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir, bin;
    if (!c.config.empty()) dir.Write("tarv.dat", c.config);
    std::string program = c.editor ? TarvcfgPath() : TarvPath();
    if (c.line.empty()) {
      // A stand-in editor beside a copy of tarv that deletes the file.
      program = bin / "tarv";
      WriteFile(program, *ReadFile(TarvPath()), true);
      WriteFile(bin / "tarvcfg", "#!/bin/sh\nrm -f tarv.dat\n", true);
    }
    PtyProgram p(program, ProgramOptions()
                              .Cwd(dir.path())
                              .Env("XDG_CONFIG_HOME", dir / "xdg")
                              .Env("HOME", dir.path()));
    if (c.line.empty()) {
      ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
      p.SendKeys("c");
      ASSERT_TRUE(p.WaitForText("Config file not found or error on return. Press Enter."))
          << p.Dump();
      p.SendKeys(term_bytes::Enter);
    } else if (!c.keys.empty()) {
      ASSERT_TRUE(p.WaitForText(c.box)) << c.what << "\n" << p.Dump();
      p.SendKeys(c.keys);
    }
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_EQ(p.Text(10, 12, 11 + static_cast<int>(c.box.size())), c.box) << c.what << "\n"
                                                                          << p.Dump();
    EXPECT_EQ(p.Text(11, 71, 80), "┘         ") << c.what << "\n" << p.Dump();
    if (c.line.empty()) {
      EXPECT_EQ(p.CursorPos(), std::make_pair(1, 12)) << c.what << "\n" << p.Dump();
      EXPECT_EQ(Trim(p.Row(12)), "") << c.what;
    } else {
      EXPECT_EQ(p.Text(12, 1, static_cast<int>(c.line.size())), c.line) << c.what << "\n"
                                                                        << p.Dump();
    }
  }
}

// In line mode the first run's note names the terminal programs' example
// and the terminal.dat it would be read from; a -c value that still begins
// with "~/" is told as unexpanded, the way a terminal program hands it over.
TEST(FirstRun, TheNoteInLineModeNamesTheTerminalProgramsExample) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  // XDG/ stands for the XDG folder
  };
  const Case cases[] = {
      {{"--line-on-stdio", "-u"},
       "tarv: no configuration found (looked for XDG/tarvane/terminal.dat, tarv.dat, "
       "XDG/tarvane/tarv.dat); run tarvcfg to make one, or copy " +
           SourcePath("examples/terminal-programs/tarv.dat") + " to XDG/tarvane/terminal.dat"},
      {{"--line-on-stdio", "-u", "-c", "~/.config/tarvane/terminal.dat"},
       "tarv: no configuration found (looked for ~/.config/tarvane/terminal.dat); no shell "
       "expanded its ~ (the command was run without one): give the full path"},
  };
  for (const Case& c : cases) {
    TempDir dir, xdg;
    PtyProgram p(TarvPath(), ProgramOptions()
                                 .Cwd(dir.path())
                                 .Args(c.args)
                                 .Env("XDG_CONFIG_HOME", xdg.path())
                                 .Stderr(dir / "stderr.txt"));
    ASSERT_TRUE(p.WaitForText("Config file not found or error. Run Config. Press Enter."))
        << p.Dump();
    p.SendKeys(term_bytes::Enter);
    ASSERT_TRUE(p.WaitExit().has_value()) << p.Dump();
    std::string want = c.want;
    for (size_t at; (at = want.find("XDG/")) != std::string::npos;)
      want.replace(at, 4, xdg.path() + "/");
    EXPECT_EQ(Trim(dir.Read("stderr.txt")), want);
  }
}

TEST(CommandLine, OptionFormsReachTheProtocolProgram) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the fake program's two arguments
  };
  const std::vector<Case> cases = {
      {{"-d", "-p", "3", "-b", "9600"}, "3\n9600"},
      {{"--download", "--port=4", "--speed=2400"}, "4\n2400"},
      {{"-d", "--port", "5", "--speed", "300"}, "5\n300"},
      {{"-d", "-p6", "-b1200"}, "6\n1200"},
      {{"/R", "/P3", "/B19200"}, "3\n19200"},
      {{"-d", "-p", "-2"}, "-2\n0"},
      {{"/P7", "-d", "--", "/b110"}, "7\n110"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string fake = InstallFakeProtocol(dir);
    dir.Write("tarv.dat", NamedConfig("Fake", fake));
    PtyProgram p(
        TarvPath(),
        ProgramOptions().Cwd(dir.path()).Args(c.args).Env("FAKE_ARGS_FILE", dir / "args.txt"));
    ASSERT_TRUE(p.WaitForText("a) Fake")) << c.args[0] << "\n" << p.Dump();
    p.SendKeys("a");
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << p.Dump();
    EXPECT_EQ(Trim(dir.Read("args.txt")), c.want) << c.args[0] << " " << c.args[1];
  }
}

TEST(CommandLine, ADashOptionsValueIsNeverReadAsASlashOption) {
  // "-c .../radio/s/tarv.dat" holds "/r" and "/s": the main menu comes, no
  // protocol menu.
  TempDir dir;
  const std::string fake = InstallFakeProtocol(dir);
  dir.Write("radio/s/tarv.dat", NamedConfig("Fake", fake));
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Args({"-c", dir / "radio/s/tarv.dat"}));
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.WaitQuiet(200);
  EXPECT_FALSE(p.ScreenContains("Protocols")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitExit().has_value());
}

TEST(CommandLine, UnreadableOptionsEndWithTheUsageBeforeTheScreen) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-P3"}, {"--bogus"}, {"-p", "x"}, {"-p"}, {"--speed=9k6"}, {"-"}, {"-c", ""}}) {
    TempDir dir;
    dir.Write("tarv.dat", NamedConfig("Fake", "/bin/true"));
    PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Args(args).Stderr(dir / "err"));
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << args[0];
    EXPECT_EQ(st->code, 64) << args[0];
    EXPECT_EQ(p.RawOutput(), "") << args[0] << ": the screen was touched";
    const std::string err = dir.Read("err");
    EXPECT_EQ(err.rfind("tarv: ", 0), 0u) << err;
    EXPECT_NE(err.find("\nUsage: tarv "), std::string::npos) << err;
  }
}

// After a save, a line on standard error names the filled rows the count
// left out of the file, and nothing is said when none was.
TEST(EditorNotes, FilledRowsBeyondACountAreNamedAfterTheSave) {
  struct Case {
    const char* what;
    bool fill_row_2;
    std::string want;
  };
  const Case cases[] = {
      {"a name typed in row 2 of a table of 1", true,
       "tarvcfg: not saved: 1 filled row of the download table beyond its count of 1; the "
       "counts are set under General Configuration"},
      {"every row kept", false, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestConfig config;
    config.downloads.push_back({"S", "Zmodem", "rz %1"});
    dir.Write("tarv.dat", ConfigText(config));
    PtyProgram p(TarvcfgPath(), ProgramOptions().Cwd(dir.path()).Stderr(dir / "err"));
    ASSERT_TRUE(p.WaitForText("5) Exit Program")) << c.what << "\n" << p.Dump();
    if (c.fill_row_2) {
      p.SendKeys("2");
      ASSERT_TRUE(p.WaitForText("Protocol Name")) << p.Dump();
      p.SendKeys(term_bytes::Down);
      p.SendKeys(term_bytes::Enter);
      p.SendKeys("Ymodem");
      p.SendKeys(term_bytes::Enter);
      p.SendKeys(term_bytes::Esc);
      ASSERT_TRUE(p.WaitForText("5) Exit Program")) << p.Dump();
    }
    p.SendKeys("5");
    ASSERT_TRUE(p.WaitForText("Save Changes?")) << p.Dump();
    p.SendKeys("y");
    p.SendKeys(term_bytes::Enter);
    const auto st = p.WaitExit();
    ASSERT_TRUE(st.has_value()) << c.what << "\n" << p.Dump();
    EXPECT_EQ(st->code, 0) << c.what;
    EXPECT_EQ(Trim(dir.Read("err")), c.want) << c.what;
  }
}

TEST(ConfigLookup, TheShellsEditorEditsTheShellsFile) {
  // The shell found its file in the XDG folder; C runs the editor on it, and
  // the editor saves it there.
  TempDir dir, xdg;
  xdg.Write("tarvane/tarv.dat", NamedConfig("XDG folder", "/bin/true"));
  PtyProgram p(TarvPath(), ProgramOptions().Cwd(dir.path()).Env("XDG_CONFIG_HOME", xdg.path()));
  ASSERT_TRUE(p.WaitForText("Main Menu")) << p.Dump();
  p.SendKeys("c");
  ASSERT_TRUE(p.WaitForText("1) General Configuration")) << p.Dump();
  p.SendKeys("2");
  EXPECT_TRUE(p.WaitForText("XDG folder")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitForText("5) Exit Program")) << p.Dump();
  p.SendKeys("5");
  ASSERT_TRUE(p.WaitForText("Save Changes?")) << p.Dump();
  p.SendKeys("y");
  p.SendKeys(term_bytes::Enter);
  ASSERT_TRUE(p.WaitForText("[PGDN] - Download Files")) << p.Dump();
  p.SendKeys(term_bytes::Esc);
  ASSERT_TRUE(p.WaitExit().has_value());
  EXPECT_FALSE(dir.Exists("tarv.dat")) << "saved where it was found";
  EXPECT_NE(xdg.Read("tarvane/tarv.dat").find("XDG folder"), std::string::npos);
}

}  // namespace
}  // namespace tarv::e2e
