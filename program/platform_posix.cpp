#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console_posix.h"
#include "os/os_posix.h"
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

std::unique_ptr<OsServices> MakePlatformOs(const std::string& argv0, const PlatformStreams& streams,
                                           OutputOverlay* overlay) {
  return std::make_unique<PosixOs>(argv0, streams.line_on_stdio, overlay);
}

namespace {

// The directory the running program is in: the kernel's link to it, else
// argv[0] when that names a place; empty when neither tells.
std::string OwnDirectory(const std::string& argv0) {
  std::string exe = RunningProgramPath();
  if (exe.empty() && argv0.find('/') != std::string::npos) exe = argv0;
  if (exe.empty()) return {};
  const size_t slash = exe.rfind('/');
  return slash == 0 ? "/" : exe.substr(0, slash);
}

// `dir` + `relative`, each leading ".." taking off one directory, so that
// the path reads as the user would type it (/usr/share/..., not
// /usr/bin/../share/...).
std::string Beside(std::string dir, std::string_view relative) {
  while (relative.substr(0, 3) == "../" && dir.size() > 1) {
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos || dir.substr(slash + 1) == "..") break;
    dir.resize(slash == 0 ? 1 : slash);
    relative.remove_prefix(3);
  }
  return (dir.empty() || dir.back() == '/' ? dir : dir + "/") + std::string(relative);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string InstalledExample(const std::string& argv0, const std::string& example) {
  const std::string dir = OwnDirectory(argv0);
  if (dir.empty()) return {};
  // The definitions name the examples folder's tarv.dat; the others are
  // beside it.
  auto in_folder = [&example](std::string main_example) {
    main_example.resize(main_example.rfind('/') + 1);
    return main_example + example;
  };
  if (std::string path = in_folder(Beside(dir, TARV_EXAMPLE_FROM_BINDIR)); IsRegularFile(path))
    return path;
  // A program run where it was built names the example of its sources.
  char build[PATH_MAX];
  if (const std::string source = in_folder(TARV_SOURCE_EXAMPLE);
      ::realpath(TARV_BUILD_DIR, build) && dir == build && IsRegularFile(source))
    return source;
  return {};
}

}  // namespace tarv
