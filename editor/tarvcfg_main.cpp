#include <cstdio>
#include <string_view>

#include "common/program_main.h"
#include "editor/editor.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarvcfg [--help] [--version]\n"
    "Edits the Tarvane configuration file \"tarv.dat\" in the current directory\n"
    "on a full screen: the general settings, the download and upload protocol\n"
    "tables and the colours of the menus. Changes are written only when the\n"
    "exit dialog is answered with Y. Other arguments are ignored.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // These two answer on standard output and leave the terminal alone, so
  // they work without one.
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
  }
  return tarv::RunProgramMain("tarvcfg", argc, argv, [](const std::vector<std::string>&) {
    tarv::editor::EditorProgram program;
    return tarv::editor::RunEditor(program);
  });
}
