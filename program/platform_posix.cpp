#include <unistd.h>

#include "console/console_posix.h"
#include "dos/dos_posix.h"
#include "program/platform.h"

namespace tarv {

std::vector<std::string> PlatformArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<ConsoleBackend> OpenPlatformConsole(std::string* error) {
  return PosixConsole::Open(STDIN_FILENO, STDOUT_FILENO, error);
}

std::unique_ptr<DosServices> MakePlatformDos(const std::string& argv0) {
  return std::make_unique<PosixDos>(argv0);
}

}  // namespace tarv
