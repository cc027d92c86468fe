// Start-up, options, the main menu screen and its key loop.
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

TEST(MainMenu, DrawnCellByCellInTheConfiguredColours) {
  World w;
  w.program.config.MainMenuColors = {2, 11, 13, 15, 4};
  DrawMainMenu(w.program.config);

  const std::string top = " ■ │ ┌" + Repeat("─", 29) + "┐ │ ■ ";
  const std::string bottom = " ■ │ └" + Repeat("─", 29) + "┘ │ ■ ";
  const std::vector<std::string> rows = {
      "   ┌" + Repeat("─", 33) + "┐   ",
      top,
      " ■ │ │ Main Menu                   │ │ ■ ",
      bottom,
      top,
      " ■ │ │   [PGUP] - Upload Files     │ │ ■ ",
      " ■ │ │   [PGDN] - Download Files   │ │ ■ ",
      " ■ │ │    [ESC] - Exit Program     │ │ ■ ",
      " ■ │ │      [C] - Config Program   │ │ ■ ",
      " ■ │ │      [S] - Shell To DOS     │ │ ■ ",
      bottom,
      "   └" + Repeat("─", 33) + "┘   ",
      "                                      -S-",
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = 6 + static_cast<int>(i);
    EXPECT_EQ(Row(row, 15, 55), rows[i]) << "row " << row;
    EXPECT_EQ(Row(row, 1, 14), std::string(14, ' ')) << "row " << row;
    EXPECT_EQ(Row(row, 56, 80), std::string(25, ' ')) << "row " << row;
    // Rows 1..12 of the menu are on its background, the "-S-" row on black.
    const int bg = row == 18 ? 0 : 2;
    for (int col = 15; col <= 55; ++col) ASSERT_EQ(At(col, row).bg, bg) << col << "," << row;
    EXPECT_EQ(At(14, row).bg, 0) << "row " << row;
    EXPECT_EQ(At(56, row).bg, 0) << "row " << row;
  }
  struct Colour {
    int col, row, fg;
    const char* what;
  };
  for (Colour c : std::vector<Colour>{
           {18, 6, 15, "top edge"},
           {51, 6, 15, "top edge's last dash"},
           {52, 6, 0, "top right corner"},
           {16, 7, 0, "shadow square"},
           {18, 7, 15, "left edge"},
           {20, 7, 15, "inner top"},
           {50, 7, 0, "inner top right"},
           {52, 7, 0, "right edge"},
           {54, 7, 0, "right shadow"},
           {22, 8, 13, "title (header colour)"},
           {30, 8, 13, "title's last letter"},
           {31, 8, 0, "after the title"},
           {20, 9, 15, "inner bottom left"},
           {21, 9, 0, "inner bottom"},
           {23, 11, 15, "before the item"},
           {24, 11, 11, "item (item colour)"},
           {44, 11, 11, "item's last letter"},
           {45, 11, 0, "after the item"},
           {24, 13, 11, "padded item"},
           {18, 17, 15, "bottom left corner"},
           {19, 17, 0, "bottom edge"},
           {53, 18, 15, "-S-"},
       }) {
    EXPECT_EQ(At(c.col, c.row).fg, c.fg) << c.what;
  }
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  for (int row = 19; row <= 24; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(Row(25, 1, 13), kBannerText);
  EXPECT_EQ(Row(25, 47, 80), kCreditsText);
  EXPECT_EQ(At(1, 25).bg, 7);
  EXPECT_EQ(At(1, 20).bg, 0);
  EXPECT_EQ(Screen().Foreground(), 15);
  EXPECT_EQ(Screen().Background(), 0);
}

TEST(MainMenu, EscEndsWithFinished) {
  World w;
  w.Keys({Key::Esc.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_EQ(Row(10, 10, 22), "│ Finished.  ");
  EXPECT_EQ(Row(6, 15, 22), "   ┌────");  // the menu stays under the box
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(At(1, 25).bg, 0);
  EXPECT_EQ(Screen().AbsCursorRow(), 20);
  EXPECT_EQ(Screen().AbsCursorColumn(), 1);
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Screen().Foreground(), 7);
  EXPECT_EQ(Screen().Background(), 0);
  EXPECT_GE(w.con.now_ms, 200);
}

TEST(MainMenu, MissingConfigFileStopsAfterEnter) {
  World w;  // no tarv.dat written
  w.Keys({'x', Key::Esc.code(), Key::Enter.code()});
  Ending o = w.RunAsItIs();
  w.ExpectCleanEnd(o);
  EXPECT_EQ(Row(10, 12, 67), "Config file not found or error. Run Config. Press Enter.");
  EXPECT_EQ(Row(6), std::string(80, ' '));  // no menu was drawn
  EXPECT_EQ(w.con.now_ms, 200);             // "Reading Configuration File." stood 200 ms
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Screen().Foreground(), 7);
}

// C on the box runs the editor on the file that would have been read; once
// it saved one the main menu comes, else the box stands again.
TEST(MainMenu, CWithoutAConfigFileRunsTheEditor) {
  World w;  // no tarv.dat written
  w.Add(kDownload, "Made By The Editor", "B", "rz");
  int runs = 0;
  w.dos.on_run = [&](const ScriptedDos::Run& run) {
    EXPECT_EQ(run.path, "TARVCFG.EXE");
    EXPECT_TRUE(run.args.empty()) << "the editor takes tarv.dat by itself";
    if (++runs == 2) w.WriteConfig();  // saved the second time only
    return RunResult{};
  };
  w.Keys({'c', 'C', Key::PgDn.code()});
  Ending o = w.RunAsItIs();
  EXPECT_TRUE(o.keys_ran_out);
  EXPECT_EQ(runs, 2);
  ASSERT_GE(w.con.frames.size(), 3u);
  // After the first run, which saved nothing, the box again over a clear screen.
  EXPECT_EQ(w.con.frames[1].Row(10, 12, 67),
            "Config file not found or error. Run Config. Press Enter.");
  EXPECT_EQ(w.con.frames[1].Row(6), std::string(80, ' '));
  EXPECT_EQ(w.con.frames[2].Row(8, 22, 30), "Main Menu");
  EXPECT_EQ(Row(6, 24, 41), "Made By The Editor");
  EXPECT_EQ(w.program.exit_note, "") << "nothing to tell once a file was made";
}

TEST(MainMenu, TheNoteOfARunWithoutAConfigFile) {
  const std::string looked =
      "no configuration found (looked for tarv.dat, "
      "/home/ann/.config/tarvane/tarv.dat); ";
  const std::string example = "/usr/share/doc/tarvane/examples/tarv.dat";
  struct Case {
    std::string example, copy_to, named, want;
  };
  const Case cases[] = {
      {"", "/home/ann/.config/tarvane/tarv.dat", "", looked + "run tarvcfg to make one"},
      {example, "/home/ann/.config/tarvane/tarv.dat", "",
       looked + "run tarvcfg to make one, or copy " + example +
           " to /home/ann/.config/tarvane/tarv.dat"},
      {example, "", "", looked + "run tarvcfg to make one, or copy " + example},
      // A terminal program ran the command without a shell.
      {example, "~/.config/tarvane/terminal.dat", "~/.config/tarvane/terminal.dat",
       "no configuration found (looked for ~/.config/tarvane/terminal.dat); no shell expanded its "
       "~ (the command was run without one): give the full path"},
      {example, "~.dat", "~.dat",
       "no configuration found (looked for ~.dat); run tarvcfg to make one, or copy " + example +
           " to ~.dat"},
  };
  for (const Case& c : cases) {
    World w;
    w.program.config_tried = {"tarv.dat", "/home/ann/.config/tarvane/tarv.dat"};
    if (!c.named.empty()) w.program.config_path = c.named, w.program.config_tried = {c.named};
    w.program.config_copy_to = c.copy_to;
    w.program.find_example = [&c] { return c.example; };
    w.Keys({Key::Enter.code()});
    w.ExpectCleanEnd(w.RunAsItIs());
    EXPECT_EQ(w.program.exit_note, c.want);
  }
}

TEST(Options, ReadInTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    int port, speed;
    bool down, up;
  };
  const std::vector<Case> cases = {
      {{"tarv", "/P3", "/B300"}, 3, 300, false, false},
      {{"tarv", "/p3", "/b300"}, 3, 300, false, false},
      {{"tarv", "/PX"}, 0, 0, false, false},
      {{"tarv", "/P2"}, 2, 0, false, false},
      {{"tarv", "/p$1f", "/B-5"}, 31, -5, false, false},
      // The number is read after the argument's first two characters.
      {{"tarv", "x/P3"}, 0, 0, false, false},
      {{"tarv", "/B99999999999"}, 0, 0, false, false},
      // One argument holding two options: the port test cuts it first.
      {{"tarv", "/P3/B300"}, 0, 0, false, false},
      {{"tarv", "/S", "/R"}, 0, 0, true, false},
      {{"tarv", "/R", "/S"}, 0, 0, false, true},
      {{"tarv", "/r"}, 0, 0, true, false},
      {{"tarv", "/s"}, 0, 0, false, true},
      // After "--" a word that begins with "-" is read for them too.
      {{"tarv", "--", "-S/R"}, 0, 0, true, false},
      {{"tarv", "other", "words"}, 0, 0, false, false},
      // The program's own path is no option, whatever it holds.
      {{"/srv/bin/tarv"}, 0, 0, false, false},
      {{"/opt/p5/tarv", "/B9600"}, 0, 9600, false, false},
  };
  for (const Case& c : cases) {
    World w;
    const Options o = ParseCommandLine(c.args).options;
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    EXPECT_EQ(o.comm_port, c.port) << what;
    EXPECT_EQ(o.comm_speed, c.speed) << what;
    EXPECT_EQ(o.download_menu_at_once, c.down) << what;
    EXPECT_EQ(o.upload_menu_at_once, c.up) << what;
  }
}

TEST(Options, MenuOpensOnceBeforeTheMainMenuTakesAKey) {
  // PgUp leaves only the download menu and PgDn only the upload menu, so
  // the first key shows which menu was open; the Esc after it must then end
  // the program, which it does only when the menu did not open again.
  struct Case {
    std::vector<std::string> args;
    int leave_key;
  };
  for (const Case& c : std::vector<Case>{{{"tarv", "/R"}, Key::PgUp.code()},
                                         {{"tarv", "/S", "/R"}, Key::PgUp.code()},
                                         {{"tarv", "/R", "/S"}, Key::PgDn.code()},
                                         {{"tarv", "/s"}, Key::PgDn.code()}}) {
    World w;
    w.Add(TransferDirection::kDownload, "Zmodem", "S", "rz %1");
    w.Add(TransferDirection::kUpload, "Zmodem", "S", "sz %1");
    w.Keys({c.leave_key, Key::Esc.code()});
    Ending o = w.Run(c.args);
    w.ExpectCleanEnd(o, c.args.back());
  }
  // Without an option nothing opens by itself: PgUp opens the upload menu.
  World w;
  w.Keys({Key::PgUp.code(), Key::Esc.code()});
  Ending o = w.Run();
  EXPECT_TRUE(o.keys_ran_out);
}

TEST(Options, MainMenuAfterAMenuOpenedByItselfHasTheCursorHidden) {
  // Esc in the download file name leaves the shown cursor of the field.
  World w;
  w.Add(TransferDirection::kDownload, "Zmodem", "S", "rz %1");
  w.LoadProgram();
  w.program.options = ParseCommandLine({"tarv", "/R"}).options;
  w.Keys({Key::Enter.code(), Key::Esc.code()});  // for the download menu and its field
  MainMenu menu(w.program);
  ASSERT_TRUE(w.Drive(menu, {}).stays());
  EXPECT_EQ(Row(8, 15, 55), " ■ │ │ Main Menu                   │ │ ■ ");
  EXPECT_FALSE(Screen().cursor_visible);
}

TEST(MainLoop, KeysThatStartAService) {
  struct Case {
    int key;
    const char* program;  // what runs, or "" for nothing
  };
  for (Case c : std::vector<Case>{{'c', "TARVCFG.EXE"},
                                  {'C', "TARVCFG.EXE"},
                                  {Key::F(9).code(), "TARVCFG.EXE"},  // second code 67, "C"
                                  {'s', "\\COMMAND.COM"},
                                  {'S', "\\COMMAND.COM"},
                                  {Key::Del.code(), "\\COMMAND.COM"},  // second code 83, "S"
                                  {'x', ""},
                                  {Key::Enter.code(), ""},
                                  {Key::Up.code(), ""},
                                  {Key::F(2).code(), ""}}) {
    World w;
    w.Keys({c.key, Key::Esc.code()});
    Ending o = w.Run();
    w.ExpectCleanEnd(o, std::to_string(c.key));
    if (*c.program) {
      ASSERT_EQ(w.dos.runs.size(), 1u) << c.key;
      EXPECT_EQ(w.dos.runs[0].path, c.program) << c.key;
      EXPECT_TRUE(w.dos.runs[0].args.empty()) << c.key;
      EXPECT_EQ(w.con.child_terminals.back(), ChildTerminal::kInterpreter) << c.key;
    } else {
      EXPECT_TRUE(w.dos.runs.empty()) << c.key;
    }
  }
}

TEST(MainLoop, TheKeyThatClosesAServiceDoesNotEndTheLoop) {
  struct Case {
    const char* what;
    std::vector<int> keys;
  };
  for (const Case& c : std::vector<Case>{
           {"comm dialog left with Esc twice",
            {Key::Tab.code(), Key::Esc.code(), Key::Esc.code(), Key::Esc.code()}},
           {"free space: Esc is dropped, Enter closes",
            {' ', Key::Esc.code(), Key::Enter.code(), Key::Esc.code()}},
           {"download menu left with Esc", {Key::PgDn.code(), Key::Esc.code(), Key::Esc.code()}},
           {"upload menu left with Esc", {Key::PgUp.code(), Key::Esc.code(), Key::Esc.code()}},
       }) {
    World w;
    w.Keys(c.keys);
    Ending o = w.Run();
    w.ExpectCleanEnd(o, c.what);
  }
}

TEST(MainLoop, MenuIsBackAfterAService) {
  World w;
  w.LoadProgram();
  w.Keys({Key::Enter.code()});  // read by the free space box
  MainMenu menu(w.program);
  ASSERT_TRUE(w.Drive(menu, {' '}).stays());
  EXPECT_EQ(w.con.KeysLeft(), 0u);
  EXPECT_EQ(Row(8, 15, 55), " ■ │ │ Main Menu                   │ │ ■ ");
  EXPECT_EQ(Row(10, 15, 55), " ■ │ ┌" + Repeat("─", 29) + "┐ │ ■ ");
  EXPECT_FALSE(Screen().cursor_visible);
}

}  // namespace
}  // namespace tarv::shell
