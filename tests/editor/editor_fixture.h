// What the editor's screen tests share: a headless console, a scripted DOS
// world and the editor run under the program guard.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/config_file.h"
#include "common/console.h"
#include "common/console_headless.h"
#include "common/dos_scripted.h"
#include "common/program_main.h"
#include "common/program_state.h"
#include "editor/editor.h"

namespace tarv::editor {

constexpr int Ext(int scan) { return kExtendedKey + scan; }

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AttachConsole(&con);
    AttachDos(&dos);
    ResetProgramState();
    ResetEditorState();
  }
  void TearDown() override {
    AttachConsole(nullptr);
    AttachDos(nullptr);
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
    code = RunGuarded("tarvcfg", [] { return RunEditor(); }, &report);
    return code;
  }
  // Runs the editor until the key script is used up, leaving the screen as
  // the last key left it.
  void RunUntilKeysRunOut() {
    Run();
    ASSERT_NE(report.find("key script exhausted"), std::string::npos) << "code " << code << ": "
                                                                       << report;
  }

  static std::string Rep(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  static std::string Row(int row, int from = 1, int to = kColumns) {
    return HeadlessConsole::Row(row, from, to);
  }
  static const Cell& At(int col, int row) { return Screen().At(col, row); }
  // Each cell of columns from..to of `row` has these colours.
  static ::testing::AssertionResult Colours(int row, int from, int to, int fg, int bg) {
    for (int c = from; c <= to; ++c) {
      const Cell& cell = At(c, row);
      if (cell.fg != fg || cell.bg != bg)
        return ::testing::AssertionFailure()
               << "row " << row << " column " << c << ": fg " << int{cell.fg} << " bg "
               << int{cell.bg} << ", wanted fg " << fg << " bg " << bg;
    }
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult Background(int row, int from, int to, int bg) {
    for (int c = from; c <= to; ++c)
      if (At(c, row).bg != bg)
        return ::testing::AssertionFailure() << "row " << row << " column " << c << ": bg "
                                             << int{At(c, row).bg} << ", wanted " << bg;
    return ::testing::AssertionSuccess();
  }

  HeadlessConsole con;
  ScriptedDos dos;
  std::string report;
  int code = -1;
};

}  // namespace tarv::editor
