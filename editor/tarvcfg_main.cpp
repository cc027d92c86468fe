#include <cstdio>
#include <string>
#include <string_view>

#include "config/config_location.h"
#include "editor/editor.h"
#include "program/program_main.h"

namespace {

constexpr const char* kUsageLine = "Usage: tarvcfg [-c FILE] [--help] [--version]\n";
constexpr int kExitUsage = 64;
constexpr const char* kUsage =
    "Usage: tarvcfg [-c FILE] [--help] [--version]\n"
    "Edits the Tarvane configuration file on a full screen: the general\n"
    "settings, the download and upload protocol tables and the colours of the\n"
    "menus. Changes are written only when the exit dialog is answered with Y.\n"
    "Other arguments are ignored.\n"
    "\n"
    "  -c, --config FILE  edit FILE\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Without -c the file is ./tarv.dat when it exists, else\n"
    "$XDG_CONFIG_HOME/tarvane/tarv.dat (~/.config/tarvane/tarv.dat when\n"
    "XDG_CONFIG_HOME is unset or empty) when that exists, else ./tarv.dat.\n";

}  // namespace

int main(int argc, char** argv) {
  // These answer on standard output or error and leave the terminal alone,
  // so they work without one.
  std::string config;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("tarvcfg (Tarvane) " TARV_VERSION);
      return 0;
    }
    if (arg == "-c" || arg == "--config") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "tarvcfg: option '%s' needs a file name\n%s", argv[i], kUsageLine);
        return kExitUsage;
      }
      config = argv[++i];
    } else if (arg.substr(0, 9) == "--config=") {
      config = std::string(arg.substr(9));
      if (config.empty()) {
        std::fprintf(stderr, "tarvcfg: option '--config' needs a file name\n%s", kUsageLine);
        return kExitUsage;
      }
    } else if (arg.size() > 2 && arg.substr(0, 2) == "-c") {
      config = std::string(arg.substr(2));
    }
  }
  return tarv::RunProgramMain("tarvcfg", argc, argv,
                              [&config](const std::vector<std::string>&, std::string& note) {
                                tarv::editor::EditorProgram program;
                                program.config_path = tarv::FindConfigFile(config).path;
                                const int code = tarv::editor::RunEditor(program);
                                note = program.exit_note;
                                return code;
                              });
}
