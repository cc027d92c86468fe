#include <windows.h>
// The seam's own names, not the API's A/W macros.
#undef DeleteFile
#undef ReplaceFile
// After windows.h, which it needs.
#include <shellapi.h>

#include "console/console_win.h"
#include "os/os_win.h"
#include "program/platform.h"
#include "win/program_search_win.h"
#include "win/utf16_win.h"

namespace tarv {

std::vector<std::string> PlatformArguments(int argc, char** argv) {
  return CommandLineArguments(argc, argv);
}

std::unique_ptr<ConsoleBackend> OpenPlatformConsole(std::string* error,
                                                    const PlatformStreams& streams) {
  // A Windows terminal program hands no line over on standard streams.
  if (streams.line_on_stdio) {
    *error = "--line-on-stdio is not available on Windows";
    return nullptr;
  }
  return WinConsole::Open(error);
}

std::string InstalledExample(const std::string&, const std::string&) {
  // The folder of tarv.exe: the sources' examples\windows as the package
  // lays it out, or the example copied in beside the programs.
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  for (const char* name : {"examples\\windows\\tarv.dat", "tarv.dat"}) {
    const std::string path = folder + (folder.back() == '\\' ? "" : "\\") + name;
    if (IsFile(Widen(path))) return path;
  }
  return {};
}

std::unique_ptr<OsServices> MakePlatformOs(const std::string&, const PlatformStreams&,
                                           OutputOverlay*) {
  // The editor is found beside the running program by the module's own
  // path, which needs no argv[0].
  return std::make_unique<WinOs>();
}

}  // namespace tarv
