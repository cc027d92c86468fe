// What the shell's screen tests share: the screen world with "tarv.dat" in
// C:\WORK, the shell's program object, and a run of the shell that reports
// how it ended.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "console/console.h"
#include "console/console_headless.h"
#include "kit/modal.h"
#include "os/dos_scripted.h"
#include "os/os.h"
#include "shell/shell.h"
#include "shell/upload_browser.h"
#include "support/screen_world.h"

namespace tarv::shell {

using testing::ScreenWorld;

// How a run of the shell ended.
struct Ending {
  int code = -1;              // the exit code, when the program ended
  std::string report;         // the error report, when there was one
  bool keys_ran_out = false;  // it waited for a key the script lacks
};

// A DOS world with "tarv.dat" in C:\WORK, the headless console, and the
// program object a run (or a screen built by the test) works on.
struct World : ScreenWorld {
  ConfigRecord cfg;
  ShellProgram program;

  World() {
    dos.SetCurrent("C:\\WORK");
    cfg.DownloadDir = "C:\\DL";
    cfg.UploadDir = "C:\\UP";
    cfg.MainMenuColors = {2, 11, 13, 15, 4};
    cfg.DownloadMenuColors = {5, 8, 14, 9, 3};
    cfg.UploadMenuColors = {3, 8, 13, 9, 6};
  }

  void Add(TransferDirection d, const std::string& name, const std::string& kind,
           const std::string& command) {
    const bool down = d == TransferDirection::kDownload;
    int16_t& n = down ? cfg.DownCount : cfg.UpCount;
    ProtocolTable& t = down ? cfg.DownloadProtocols : cfg.UploadProtocols;
    t[++n] = ProtocolEntry{name, kind, command};
  }
  void WriteConfig() { dos.AddFile("C:\\WORK\\tarv.dat", SerializeConfig(cfg)); }
  // The program object as the shell's start-up leaves it: `cfg` read back
  // from the file, for a screen the test builds itself.
  void LoadProgram() {
    WriteConfig();
    StringLineReader in(SerializeConfig(cfg));
    LoadConfig(program.config, in, ConfigVariant::kShell);
    NormalizeConfig(program.config, ConfigVariant::kShell);
  }

  Ending Run(const std::vector<std::string>& args = {"tarv"}) {
    WriteConfig();
    return RunAsItIs(args);
  }
  // A run on the DOS world as the test left it, without writing the file,
  // on the options of `args` as tarv's main reads them.
  Ending RunAsItIs(const std::vector<std::string>& args = {"tarv"}) {
    Ending o;
    const CommandLine command = ParseCommandLine(args);
    EXPECT_EQ(command.error, "") << "the command line is refused";
    program.options = command.options;
    try {
      o.code = RunShell(program);
    } catch (const FatalReport& fatal) {
      o.code = fatal.code;
      o.report = fatal.report;
    } catch (const KeyScriptExhausted&) {
      o.keys_ran_out = true;
    }
    return o;
  }
  // The program ended by itself with code 0 and used every key given.
  void ExpectCleanEnd(const Ending& o, const std::string& what = "") const {
    EXPECT_FALSE(o.keys_ran_out) << what;
    EXPECT_EQ(o.code, 0) << what;
    EXPECT_EQ(o.report, "") << what;
    EXPECT_EQ(con.KeysLeft(), 0u) << what;
  }
};

// The upload browser as a launch opens it, on the program object, run on
// the console's keys until it closes and kept for the test to read.
// The upload kind a table's letter names: 'S' single, any other batch.
inline UploadKind UploadKindOf(char letter) {
  return letter == 'S' ? UploadKind::kSingle : UploadKind::kBatch;
}

struct BrowserRun {
  ShellProgram program;
  std::unique_ptr<UploadBrowser> browser;
  Outcome outcome = Outcome::Stay();

  // Whether the browse was confirmed. `kind` is the table's letter: 'S' a
  // single upload, 'B' a batch.
  bool Browse(char kind) {
    program.start_dir = Os().CurrentDir();
    program.list_file.clear();
    UseFullScreen();
    browser = std::make_unique<UploadBrowser>(program, UploadKindOf(kind));
    outcome =
        browser->Start() == UploadBrowser::StartResult::kEnd ? Outcome::End(0) : RunModal(*browser);
    return browser->confirmed();
  }
  int TagCount() const { return static_cast<int>(browser->tagged().size()); }
};

inline std::string Row(int row, int from = 1, int to = kColumns) {
  return ScreenWorld::Row(row, from, to);
}
inline const Cell& At(int col, int row) { return ScreenWorld::At(col, row); }

constexpr auto kDownload = TransferDirection::kDownload;
constexpr auto kUpload = TransferDirection::kUpload;

}  // namespace tarv::shell
