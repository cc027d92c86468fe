// What the shell's screen tests share: a scripted DOS world holding
// "tarv.dat" in C:\WORK, the headless console, and a run of the shell that
// reports how it ended.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/console.h"
#include "common/console_headless.h"
#include "common/dos_scripted.h"
#include "common/program_state.h"
#include "shell/shell.h"

namespace tarv::shell {

// How a run of the shell ended.
struct Outcome {
  int code = -1;              // the exit code, when the program ended
  std::string report;         // the error report, when there was one
  bool keys_ran_out = false;  // it waited for a key the script lacks
};

// The headless console that also notes row 25 at every wait, so that each
// step of the countdown can be read back.
class RecordingConsole : public HeadlessConsole {
 public:
  struct Line {
    std::string text;
    Cell first;
  };
  std::vector<Line> waits;
  void Sleep(int ms) override {
    waits.push_back({Row(25), Screen().At(1, 25)});
    HeadlessConsole::Sleep(ms);
  }
};

// A DOS world with "tarv.dat" in C:\WORK, and the headless console.
struct World {
  RecordingConsole con;
  ScriptedDos dos;
  ConfigRecord cfg;

  World() {
    AttachConsole(&con);
    AttachDos(&dos);
    ResetProgramState();
    ResetShellState();
    dos.SetCurrent("C:\\WORK");
    cfg.DownloadDir = "C:\\DL";
    cfg.UploadDir = "C:\\UP";
    cfg.MainMenuColors = {2, 11, 13, 15, 4};
    cfg.DownloadMenuColors = {5, 8, 14, 9, 3};
    cfg.UploadMenuColors = {3, 8, 13, 9, 6};
  }
  World(const World&) = delete;

  void Add(TransferDirection d, const std::string& name, const std::string& kind,
           const std::string& command) {
    const bool down = d == TransferDirection::kDownload;
    int16_t& n = down ? cfg.DownCount : cfg.UpCount;
    ProtocolTable& t = down ? cfg.DownloadProtocols : cfg.UploadProtocols;
    t[++n] = ProtocolEntry{name, kind, command};
  }
  void Keys(const std::vector<int>& keys) {
    for (int k : keys) con.Keys({k});
  }
  void WriteConfig() { dos.AddFile("C:\\WORK\\tarv.dat", SerializeConfig(cfg)); }
  Outcome Run(const std::vector<std::string>& args = {"tarv"}) {
    WriteConfig();
    Outcome o;
    try {
      o.code = RunShell(args);
    } catch (const ProgramEnd& end) {
      o.code = end.code;
      o.report = end.report;
    } catch (const KeyScriptExhausted&) {
      o.keys_ran_out = true;
    }
    return o;
  }
  // The program ended by itself with code 0 and used every key given.
  void ExpectCleanEnd(const Outcome& o, const std::string& what = "") const {
    EXPECT_FALSE(o.keys_ran_out) << what;
    EXPECT_EQ(o.code, 0) << what;
    EXPECT_EQ(o.report, "") << what;
    EXPECT_EQ(con.KeysLeft(), 0u) << what;
  }
};

inline std::string Row(int row, int from = 1, int to = kColumns) {
  return HeadlessConsole::Row(row, from, to);
}
inline const Cell& At(int col, int row) { return Screen().At(col, row); }

inline std::string Repeat(const char* utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

constexpr auto kDown = TransferDirection::kDownload;
constexpr auto kUp = TransferDirection::kUpload;

}  // namespace tarv::shell
