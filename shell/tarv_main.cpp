#include <cstdio>
#include <cstring>

#include "common/program_main.h"
#include "shell/shell.h"

namespace {

// Written before the terminal is taken over, so that these two never touch
// the screen.
constexpr const char* kUsage =
    "Usage: tarv [/Pn] [/Bn] [/S] [/R]\n"
    "Runs file transfers through the protocol programs configured in tarv.dat\n"
    "in the current directory (edited with tarvcfg).\n"
    "\n"
    "  /Pn   comm port n, filled in for %P (the number follows the letter: /P2)\n"
    "  /Bn   comm speed n, filled in for %B (/B19200)\n"
    "  /S    open the upload menu at once\n"
    "  /R    open the download menu at once\n"
    "Letters may be in either case. Of /S and /R the last one given wins.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("tarv (Tarvane) " TARV_VERSION);
      return 0;
    }
  }
  return tarv::RunProgramMain("tarv", argc, argv, [](const std::vector<std::string>& args) {
    tarv::shell::ShellProgram program;
    return tarv::shell::RunShell(program, args);
  });
}
