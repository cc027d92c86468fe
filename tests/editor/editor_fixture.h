// What the editor's screen tests share: the screen world of the shell's
// tests, the editor's program object, and the editor run under the program
// guard or one of its screens driven on its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "console/console_headless.h"
#include "editor/editor.h"
#include "kit/screen_kit.h"
#include "os/dos_scripted.h"
#include "program/program_main.h"
#include "support/screen_world.h"

namespace tarv::editor {

using tarv::testing::Ext;

class EditorTest : public ::testing::Test, public tarv::testing::ScreenWorld {
 protected:
  // Starts again as a new test would, for tests that run the editor more
  // than once: the world's own console and OS services attached again
  // (the cell model afresh) and a new program object.
  void Restart() {
    Use(con);
    Use(dos);
    program = EditorProgram{};
  }

  // A configuration with two download entries, one upload entry and the
  // default colours, as the editor would have saved it.
  static ConfigRecord SampleConfig() {
    ConfigRecord c;
    c.DownCount = 2;
    c.UpCount = 1;
    c.DownloadDir = "C:\\DOWN";
    c.UploadDir = "C:\\UP";
    c.PauseType = 0;
    SetEditorDefaultColors(c);
    c.DownloadProtocols[1] = {"Zmodem", "S", "DSZ port %P speed %B rz %1"};
    c.DownloadProtocols[2] = {"Ymodem Batch", "B", "DSZ port %P rb"};
    c.UploadProtocols[1] = {"Zmodem", "S", "DSZ port %P sz %1"};
    return c;
  }

  void WriteConfig(const ConfigRecord& c) { WriteConfigText(SerializeConfig(c)); }
  void WriteConfigText(const std::string& text) { dos.AddFile("C:\\TARV.DAT", text); }
  std::string SavedConfig() const { return dos.Content("C:\\TARV.DAT"); }
  bool ConfigExists() const { return dos.Exists("C:\\TARV.DAT"); }

  // Runs the editor until it ends.
  int Run() {
    code = RunGuarded(
        "tarvcfg", [this] { return RunEditor(program); }, &report);
    return code;
  }
  // Runs the editor until the key script is used up, leaving the screen as
  // the last key left it.
  void RunUntilKeysRunOut() {
    Run();
    ASSERT_NE(report.find("key script exhausted"), std::string::npos)
        << "code " << code << ": " << report;
  }

  // Starts the editor on `c` as the program does and draws the main menu,
  // so that a test can go on with a screen of its own.
  void StartAtMainMenu(const ConfigRecord& c) {
    Restart();
    WriteConfig(c);
    ASSERT_TRUE(StartEditor(program).stays());
    EditorMainMenu(program).Draw();
  }
  // Drives `screen` with `keys` (see ScreenWorld::Drive) and checks that it
  // is still open after them. Keys for what the screen opens in turn (a
  // field, a screen over the main menu) come from the console's script.
  void DriveOpen(Modal& screen, const std::vector<int>& keys) {
    const Outcome o = Drive(screen, keys);
    EXPECT_TRUE(o.stays()) << "closed by keys " << ::testing::PrintToString(keys);
  }

  // One more key for a screen already open, as the modal loop applies it.
  static Outcome Press(Modal& screen, int key) {
    const Outcome o = screen.OnKey(Key::FromCode(key));
    if (o.stays()) screen.Refresh();
    return o;
  }

  static std::string Rep(std::string_view s, int n) { return tarv::Repeat(s, n); }

  EditorProgram program;
  std::string report;
  int code = -1;
};

}  // namespace tarv::editor
