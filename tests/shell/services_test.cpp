// The main menu's services: the configuration editor, the command prompt,
// the free space and the comm dialog.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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

TEST(ConfigEditor, ReloadTakesEverySettingButTheCommValues) {
  World w;
  w.Add(TransferDirection::kDownload, "Zmodem", "S", "rz %1");
  bool cursor_shown = false;
  // This callback plays the editor: it runs while the child would, so it can note the state of the
  // cursor at that moment and replace the file before the shell reloads it.
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    cursor_shown = Screen().cursor_visible;
    ConfigRecord saved = w.cfg;
    saved.DownCount = 0;  // the editor saved an empty download table
    // The path is saved with 46 blanks behind it, and the reload has to cut them off again.
    saved.DownloadDir = "C:\\NEW" + std::string(46, ' ');
    saved.MainMenuColors = {4, 15, 14, 15, 12};
    w.dos.AddFile("C:\\WORK\\tarv.dat", SerializeConfig(saved));
    return RunResult{};
  };
  // PgDn after the editor opens the download menu, so the screen shows the reloaded table as well
  // as the new colours.
  w.Keys({'c', Key::PgDn.code()});
  Ending o = w.Run({"tarv", "/P2", "/B2400"});
  ASSERT_TRUE(o.keys_ran_out);  // stopped in the download menu
  ASSERT_EQ(w.dos.runs.size(), 1u);
  EXPECT_EQ(w.dos.runs[0].path, "TARVCFG.EXE");
  EXPECT_TRUE(w.dos.runs[0].args.empty());
  EXPECT_TRUE(cursor_shown);
  EXPECT_EQ(w.con.child_terminals, std::vector<ChildTerminal>{ChildTerminal::kInterpreter});

  // The saved count of 0 comes back as 1, because an empty table gets one placeholder entry.
  EXPECT_EQ(w.program.config.DownCount, 1);
  EXPECT_EQ(w.program.config.DownloadProtocols[1].Name, PadRight("File Is Empty.", 20));
  // The reload must bring command lines back to 78 characters and names to 20.
  EXPECT_EQ(w.program.config.DownloadProtocols[1].CommandLine.size(), 78u);
  EXPECT_EQ(w.program.config.UploadProtocols[1].Name.size(), 20u);
  EXPECT_EQ(w.program.config.DownloadDir, "C:\\NEW");
  // The port and speed came from the command line, and the reload must leave them as they were.
  EXPECT_EQ(w.program.options.comm_port, 2);
  EXPECT_EQ(w.program.options.comm_speed, 2400);
  EXPECT_EQ(Row(6, 21, 40), "a) File Is Empty.   ");
  // Row 13 lies below the one-entry download box, which ends on row 8, so the main menu can be
  // seen there. Its new background is the first of the colours saved above.
  EXPECT_EQ(At(15, 13).bg, 4);  // the main menu under it, in the new colours
}

TEST(ConfigEditor, FileGoneOnReturnEndsTheShell) {
  World w;
  // The file vanishes while the editor runs, so it was there for start-up and is missing just for
  // the reload. The shell cannot go on without it and ends with the error text.
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    w.dos.DeleteFile("C:\\WORK\\tarv.dat");
    return RunResult{};
  };
  w.Keys({'c', 'x', Key::Esc.code(), Key::Enter.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  EXPECT_EQ(Row(10, 12, 39), "Finished With Program Error.");
  EXPECT_TRUE(Screen().cursor_visible);
  EXPECT_EQ(Screen().Foreground(), 7);
}

TEST(ConfigEditor, AnEditorThatCannotStartIsReported) {
  {
    World w;
    // The second value is the error number of the failed start, and ENOENT is worded as "not
    // found". The script ends here, so the message is still on the screen.
    w.dos.on_run = [](const ScriptedDos::Run&) { return RunResult{127, ENOENT}; };
    w.Keys({'c'});
    Ending o = w.Run();
    ASSERT_TRUE(o.keys_ran_out);
    EXPECT_EQ(Row(10, 12, 60), "Cannot start TARVCFG.EXE: not found. Press Enter.");
  }
  World w;
  w.dos.on_run = [](const ScriptedDos::Run&) { return RunResult{127, EACCES}; };
  // A failed start is not fatal: once the message is closed the shell carries on, and the last Esc
  // ends it from the main menu.
  w.Keys({'c', Key::Esc.code(), Key::Enter.code(), Key::Esc.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);  // Enter went on to the reload and the main menu
}

// An editor whose path is longer than the message box.
class FarEditorDos : public ScriptedDos {
 public:
  // The path has 57 characters. With "Cannot start ", ": not found" and ". Press Enter." the
  // report would be 13 + 57 + 11 + 14 = 95 long, while the box has room for 59, columns 12 to 70.
  std::string ConfigEditor() override {
    return "C:\\TOOLS\\TRANSFER\\TARVANE\\RELEASE\\CURRENT\\BIN\\TARVCFG.EXE";
  }
  // These 33 characters are too many even when the directories are dropped. The start of the
  // report, the file name with its colon and blank, and the ending take 13 + 13 + 14 = 40 of the
  // 59 cells, which leaves 19 for the reason.
  std::string ErrorText(int) override { return "Too many levels of symbolic links"; }
};

TEST(ConfigEditor, ALongReportOfAnUnstartedEditorStaysInsideTheBox) {
  for (int error : {ENOENT, ELOOP}) {
    World w;
    FarEditorDos dos;
    // This DOS takes the place of the World's own, so it needs its own current directory and its
    // own tarv.dat.
    dos.SetCurrent("C:\\WORK");
    dos.AddFile("C:\\WORK\\tarv.dat", SerializeConfig(w.cfg));
    dos.on_run = [error](const ScriptedDos::Run&) { return RunResult{127, error}; };
    w.Use(dos);
    w.Keys({'c'});
    EXPECT_TRUE(w.RunAsItIs().keys_ran_out) << "the shell ended";
    const std::string text = Row(10, 12, 70);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a test for the prefix.
    EXPECT_EQ(text.rfind("Cannot start ", 0), 0u) << error << ": " << text;
    EXPECT_NE(text.find("TARVCFG.EXE: "), std::string::npos) << error << ": " << text;
    EXPECT_EQ(text.substr(text.size() - 14), ". Press Enter.") << error << ": " << text;
    EXPECT_EQ(Row(10, 71, 71), "│") << error;
    // A text of 95 characters from column 12 would pass column 80, and its tail could land here,
    // at the start of the next row.
    EXPECT_EQ(Row(11, 1, 9), std::string(9, ' ')) << error << ": nothing ran out of the box";
  }
}

TEST(ShellToDos, PromptRunsAndTheShellComesBackToItsDirectory) {
  World w;
  // The drive and the directory must exist before the callback moves there.
  w.dos.AddDrive('D');
  w.dos.AddDir("D:\\ELSE");
  std::string row1;
  bool cursor_shown = false;
  w.dos.on_run = [&](const ScriptedDos::Run&) {
    // The hint has to be read while the prompt runs, since the shell draws its menu again
    // afterwards.
    row1 = Row(1, 1, 31);
    cursor_shown = Screen().cursor_visible;
    w.dos.SetCurrent("D:\\ELSE");  // the user changed drive and directory
    return RunResult{};
  };
  w.Keys({'s', Key::Esc.code()});
  Ending o = w.Run();
  w.ExpectCleanEnd(o);
  ASSERT_EQ(w.dos.runs.size(), 1u);
  EXPECT_EQ(w.dos.runs[0].path, "\\COMMAND.COM");
  // The prompt starts in the shell's directory. The check after the run shows that both drive and
  // directory were put back although the child left them on D:.
  EXPECT_EQ(w.dos.runs[0].current_dir, "C:\\WORK");
  EXPECT_EQ(row1, "Type EXIT To Return To Tarvane.");
  EXPECT_TRUE(cursor_shown);
  EXPECT_EQ(w.con.child_terminals, std::vector<ChildTerminal>{ChildTerminal::kInterpreter});
  EXPECT_EQ(w.dos.CurrentDir(), "C:\\WORK");
}

// A world whose directories can vanish while a child runs.
class VanishingDos : public ScriptedDos {
 public:
  bool gone = false;
  // With gone set each change fails with code 3, whatever the path; until then the base class does
  // the work.
  int ChangeDir(const std::string& path) override {
    return gone ? 3 : ScriptedDos::ChangeDir(path);
  }
};

TEST(ShellToDos, RememberedDirectoryGoneEndsWithTheErrorReport) {
  World w;
  VanishingDos dos;
  w.Use(dos);
  dos.SetCurrent("C:\\WORK");
  dos.AddFile("C:\\WORK\\tarv.dat", SerializeConfig(w.cfg));
  dos.on_run = [&](const ScriptedDos::Run&) {
    // The flag is set during the child's run, so start-up is unaffected and the return to C:\WORK
    // is what fails. Its code 3 becomes the exit code and appears in the report next to the
    // directory.
    dos.gone = true;
    return RunResult{};
  };
  w.Keys({'s'});
  Ending o = w.RunAsItIs();
  EXPECT_EQ(o.code, 3);
  EXPECT_NE(o.report.find("error 3"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("C:\\WORK"), std::string::npos) << o.report;
}

TEST(FreeSpace, ShownWithCommas) {
  struct Case {
    int64_t bytes;
    const char* shown;
  };
  // 5000000000 does not fit in 32 bits, so it would come out wrong if the size were narrowed on
  // the way. The -1 must get no comma after its sign.
  for (Case c : std::vector<Case>{
           {1457664, "1,457,664"}, {0, "0"}, {-1, "-1"}, {5000000000, "5,000,000,000"}}) {
    World w;
    w.dos.free_space = c.bytes;
    // Space opens the message and the x does not close it, so it is still there when the keys run
    // out.
    w.Keys({' ', 'x'});
    Ending o = w.Run();
    ASSERT_TRUE(o.keys_ran_out) << c.bytes;
    const std::string want =
        std::string("Free Space On Current Drive: ") + c.shown + ". Press Enter.";
    // The text starts in column 12, so it ends in 11 plus its length: for "0" that is 29 + 1 + 14
    // = 44 characters and column 55.
    EXPECT_EQ(Row(10, 12, 11 + static_cast<int>(want.size())), want);
  }
  World w;
  w.Keys({' ', Key::Esc.code(), Key::Enter.code(), Key::Esc.code()});
  w.ExpectCleanEnd(w.Run());
}

TEST(FreeSpace, ATerabyteOrMoreGrowsTheBoxToTheRight) {
  struct Case {
    int64_t bytes;
    const char* shown;
  };
  for (Case c : std::vector<Case>{{1099511627776, "1,099,511,627,776"},
                                  {INT64_MAX, "9,223,372,036,854,775,807"}}) {
    World w;
    w.dos.free_space = c.bytes;
    w.Keys({' ', 'x'});
    Ending o = w.Run();
    ASSERT_TRUE(o.keys_ran_out) << c.bytes;
    const std::string want =
        std::string("Free Space On Current Drive: ") + c.shown + ". Press Enter.";
    // The right edge follows the text directly. A terabyte takes 29 + 17 + 14 = 60 characters and
    // puts it in column 72, one past its usual 71. INT64_MAX takes 68 and puts it in column 80,
    // the last of the screen.
    const int right = 12 + static_cast<int>(want.size());
    EXPECT_EQ(Row(10, 12, right - 1), want) << c.bytes;
    EXPECT_EQ(Row(9, 10, right), "┌" + Repeat("─", right - 11) + "┐") << c.bytes;
    EXPECT_EQ(Row(10, right, right), "│") << c.bytes;
    EXPECT_EQ(Row(11, 10, right), "└" + Repeat("─", right - 11) + "┘") << c.bytes;
    // The wider box keeps its shading: the top edge is in colour 15 up to the corner, while the
    // right and bottom edges are in 0.
    EXPECT_EQ(At(right, 9).fg, 0) << c.bytes;
    EXPECT_EQ(At(right - 1, 9).fg, 15) << c.bytes;
    EXPECT_EQ(At(right - 1, 11).fg, 0) << c.bytes;
    EXPECT_EQ(At(right, 10).bg, 7) << c.bytes;
  }
}

TEST(CommDialog, FieldsGiveTheirNumbers) {
  struct Case {
    const char* what;
    int32_t port, speed;
    std::vector<int> keys;  // after Tab opened the dialog
    int32_t want_port, want_speed;
  };
  const int Bs = Key::Backspace.code();
  // The port field normally holds one character, so a 7 typed after the 3 is refused, but typed
  // before it after Home it takes its place. Longer values from the command line are kept until
  // edited: 12 with one Backspace becomes 1. Blank text and text that is no number both give 0.
  const std::vector<Case> cases = {
      {"speed left as 2400 and blanks", 0, 2400, {Key::Enter.code(), Key::Enter.code()}, 0, 2400},
      {"speed erased to blanks",
       0,
       2400,
       {Key::Enter.code(), Bs, Bs, Bs, Bs, Key::Enter.code()},
       0,
       0},
      {"speed retyped",
       0,
       0,
       {Key::Enter.code(), Bs, '1', '9', '2', '0', '0', Key::Enter.code()},
       0,
       19200},
      {"Esc in both fields keeps what was typed",
       3,
       0,
       {Bs, '5', Key::Esc.code(), Bs, '9', '6', '0', '0', Key::Esc.code()},
       5,
       9600},
      {"a full port field refuses a digit",
       3,
       0,
       {'7', Key::Enter.code(), Key::Enter.code()},
       3,
       0},
      {"Home makes room in the port field",
       3,
       0,
       {Key::Home.code(), '7', Key::Enter.code(), Key::Enter.code()},
       7,
       0},
      {"port erased", 4, 0, {Bs, Key::Enter.code(), Key::Enter.code()}, 0, 0},
      {"port text that is no number", 4, 0, {Bs, 'x', Key::Enter.code(), Key::Enter.code()}, 0, 0},
      {"a long port from /P is kept whole", 12, 0, {Key::Enter.code(), Key::Enter.code()}, 12, 0},
      {"a long port loses its last digit", 12, 0, {Bs, Key::Enter.code(), Key::Enter.code()}, 1, 0},
      {"a long speed from /B is kept whole",
       0,
       1234567,
       {Key::Enter.code(), Key::Enter.code()},
       0,
       1234567},
      {"negative values", -1, -300, {Key::Enter.code(), Key::Enter.code()}, -1, -300},
  };
  for (const Case& c : cases) {
    World w;
    w.Keys({Key::Tab.code()});
    w.Keys(c.keys);
    // The two fields have used up the keys of the case, so this Esc reaches the main menu and ends
    // the shell.
    w.Keys({Key::Esc.code()});
    Ending o = w.Run({"tarv", "/P" + std::to_string(c.port), "/B" + std::to_string(c.speed)});
    w.ExpectCleanEnd(o, c.what);
    EXPECT_EQ(w.program.options.comm_port, c.want_port) << c.what;
    EXPECT_EQ(w.program.options.comm_speed, c.want_speed) << c.what;
  }
}

TEST(CommDialog, DrawnInTheMainMenuColours) {
  World w;
  w.Keys({Key::Tab.code(), Key::Enter.code()});
  Ending o = w.Run({"tarv", "/P1", "/B2400"});
  ASSERT_TRUE(o.keys_ran_out);  // waiting in the speed field
  // The dialog is 29 cells wide, columns 21 to 49. The pad length is unsigned, so a text must not
  // be longer than that.
  auto padded = [](std::string s) { return s + std::string(29 - s.size(), ' '); };
  EXPECT_EQ(Row(11, 21, 49), padded(" Change Comm Parameters"));
  EXPECT_EQ(Row(12, 21, 49), padded(""));
  EXPECT_EQ(Row(13, 21, 49), padded("  Comm Port: 1"));
  EXPECT_EQ(Row(14, 21, 49), padded(" Comm Speed: 2400"));
  EXPECT_EQ(Row(15, 21, 49), padded(""));
  // The fields are included: they have the same colours as the rest of the dialog.
  for (int row = 11; row <= 15; ++row)
    for (int col = 21; col <= 49; ++col) {
      ASSERT_EQ(At(col, row).bg, 2) << col << "," << row;
      ASSERT_EQ(At(col, row).fg, 15) << col << "," << row;
    }
  // The label takes 13 cells from column 21, so the digits stand in 34 to 37 and the cursor in 38.
  EXPECT_EQ(Screen().AbsCursorColumn(), 38);  // right after "2400"
  EXPECT_EQ(Screen().AbsCursorRow(), 14);
  EXPECT_TRUE(Screen().cursor_visible);
}

TEST(CommDialog, ValuesTooLongForTheFieldsStayInsideTheDialog) {
  World w;
  // The dialog is called directly here, without a start-up, so the test itself sets the
  // configuration, the values and the screen under the dialog.
  w.program.config = w.cfg;
  // INT32_MIN gives the longest text a 32-bit value can have, 11 characters. From column 34 it
  // ends in 44, still inside the dialog.
  w.program.options.comm_port = INT32_MIN;
  w.program.options.comm_speed = INT32_MIN;
  DrawMainMenu(w.program.config);
  std::vector<Cell> before;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) before.push_back(At(col, row));
  w.Keys({Key::Enter.code()});
  // The one Enter accepts the port, and the speed field then finds no key. With no Run around the
  // call, the exception reaches the test, and the dialog stays on the screen.
  EXPECT_THROW(RunCommDialog(w.program), KeyScriptExhausted);  // waiting in the speed field
  EXPECT_EQ(Row(13, 21, 49), "  Comm Port: -2147483648     ");
  EXPECT_EQ(Row(14, 21, 49), " Comm Speed: -2147483648     ");
  size_t i = 0;
  // The index follows the order in which the cells were saved. It advances in the loop header so
  // that the continue for cells inside the dialog does not put it out of step.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col, ++i) {
      if (row >= 11 && row <= 15 && col >= 21 && col <= 49) continue;
      ASSERT_EQ(At(col, row), before[i]) << "outside the dialog at " << col << "," << row;
    }
  // The second call gets an Enter for each field and can finish. Both values must survive being
  // written as text and read back, although they are at the very limit of the type.
  w.Keys({Key::Enter.code(), Key::Enter.code()});
  const Outcome closed = RunCommDialog(w.program);
  EXPECT_EQ(w.program.options.comm_port, INT32_MIN);
  EXPECT_EQ(w.program.options.comm_speed, INT32_MIN);
  EXPECT_TRUE(closed.closes());
}

}  // namespace
}  // namespace tarv::shell
