// The error report: the one end of a program that does not travel back as
// a value. FatalError unwinds to the program's run function, which restores
// the terminal before it writes the report. Every layer may end the program
// this way, so it lives at the bottom.
#pragma once

#include <string>

namespace tarv {

struct FatalReport {
  int code = 0;
  std::string report;
};
// `what` names what failed; the exit code is `code`.
[[noreturn]] inline void FatalError(int code, const std::string& what) {
  throw FatalReport{code, "error " + std::to_string(code) + ": " + what};
}

}  // namespace tarv
