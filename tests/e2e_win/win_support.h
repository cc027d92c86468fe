// The Windows programs of the cross build under wine, in the pty harness.
// Wine's console on a pseudo-terminal turns the console cells into terminal
// sequences, so libvterm reads them as it reads the POSIX programs.
#pragma once

#include <string>
#include <vector>

#include "support/shell_steps.h"

namespace tarv::e2e {

inline std::string WinePrefix() { return std::string(TARV_BINARY_DIR) + "/wineprefix-e2e"; }
inline std::string WindowsBinary(const std::string& name) {
  return std::string(TARV_WINDOWS_BINARY_DIR) + "/" + name;
}
inline std::string TarvExe() { return WindowsBinary("tarv.exe"); }
inline std::string TarvcfgExe() { return WindowsBinary("tarvcfg.exe"); }
inline std::string TarvportExe() { return WindowsBinary("tarvport.exe"); }
inline std::string RecorderExe() { return WindowsBinary("tests/argv_recorder.exe"); }

// A host path as wine's drive Z: shows it.
inline std::string WindowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

inline ProgramOptions WineOptions() {
  return ProgramOptions()
      .Env("WINEPREFIX", WinePrefix())
      .Env("WINEDEBUG", "-all")
      .Env("WINEDLLOVERRIDES", "mscoree,mshtml=");
}

// `exe` with `args` under wine; the options' own args are replaced.
inline ProgramOptions UnderWine(const std::string& exe, ProgramOptions options,
                                std::vector<std::string> args = {}) {
  args.insert(args.begin(), exe);
  options.args = std::move(args);
  return options;
}

inline std::string Wine() { return TARV_WINE; }

// Wine takes its time to start a program: the first screen comes later
// than on POSIX.
inline constexpr int kWineStartMs = 20000;

// tarv.exe under wine, for a ShellSession.
inline ShellTarget WindowsShell() {
  ShellTarget t;
  t.program = Wine();
  t.lead = {TarvExe()};
  t.options = WineOptions();
  t.start_ms = kWineStartMs;
  t.settle_ms = 200;
  t.local_path = WindowsPath;
  return t;
}

}  // namespace tarv::e2e
