#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console_posix.h"
#include "dos/dos_posix.h"
#include "program/platform.h"

namespace tarv {

std::vector<std::string> PlatformArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<ConsoleBackend> OpenPlatformConsole(std::string* error,
                                                    const PlatformStreams& streams) {
  if (!streams.line_on_stdio) return PosixConsole::Open(STDIN_FILENO, STDOUT_FILENO, error);
  // Open for the whole run: the console and its signal handlers write the
  // restore to it up to the very end, and the process's exit closes it.
  // Close-on-exec: a child finds the terminal by /dev/tty itself.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    *error = std::string("--line-on-stdio needs a controlling terminal: /dev/tty: ") +
             std::strerror(errno);
    return nullptr;
  }
  auto console = PosixConsole::Open(tty, tty, error);
  if (!console) close(tty);
  return console;
}

std::unique_ptr<DosServices> MakePlatformDos(const std::string& argv0,
                                             const PlatformStreams& streams) {
  return std::make_unique<PosixDos>(argv0, streams.line_on_stdio);
}

}  // namespace tarv
