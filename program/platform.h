// What a program's main needs of the platform it runs on: its arguments in
// UTF-8, the console backend and the OS services. One implementation per
// platform (platform_posix.cpp, platform_win.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"

namespace tarv {

// Arg(0) first. On Windows they are read from the process's own UTF-16
// command line, so that names outside the ANSI code page come through.
std::vector<std::string> PlatformArguments(int argc, char** argv);
// Where the program meets its user. Ordinarily on its standard input and
// output; with `line_on_stdio` (POSIX only: tarv run by a terminal program
// such as picocom or minicom) those are the serial line, never drawn on or
// read as keys, and the screen and keys are the controlling terminal's.
struct PlatformStreams {
  bool line_on_stdio = false;
};

// Takes over the program's console; null with `error` set when it cannot.
std::unique_ptr<ConsoleBackend> OpenPlatformConsole(std::string* error,
                                                    const PlatformStreams& streams = {});
// `argv0` finds the programs installed beside the running one; `overlay`
// (the console's) draws the status over a protocol program's output.
std::unique_ptr<OsServices> MakePlatformOs(const std::string& argv0,
                                           const PlatformStreams& streams = {},
                                           OutputOverlay* overlay = nullptr);
// The example configuration that came with this program, found from the
// program's own place (an installation's share/doc/tarvane/examples beside
// its bin/, a build tree's source tree); empty when there is none.
// `example` is its place in the examples folder, "/"-separated
// ("terminal-programs/tarv.dat"); Windows has the one of its own beside
// tarv.exe and takes no other.
std::string InstalledExample(const std::string& argv0, const std::string& example = "tarv.dat");

}  // namespace tarv
