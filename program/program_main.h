// What both programs' main functions share: the terminal and the DOS
// services are set up, the program runs, and every way out restores the
// terminal before the error report is written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "program/platform.h"

namespace tarv {

// `args` are the program's arguments as PlatformArguments gives them,
// Arg(0) first (it finds the programs installed beside this one). `run`
// returns the exit code; what it leaves in `note` goes to standard error as
// one line once the terminal is restored. FatalError unwinds to here.
int RunProgramMain(const char* name, const std::vector<std::string>& args,
                   const std::function<int(std::string& note)>& run,
                   const PlatformStreams& streams = {});

// The same around an already attached console and DOS world (tests).
int RunGuarded(const char* name, const std::function<int()>& run, std::string* report);

}  // namespace tarv
