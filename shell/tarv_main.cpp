#include <cstdio>
#include <string>
#include <vector>

#include "config/config_location.h"
#include "program/platform.h"
#include "program/program_main.h"
#include "shell/shell.h"

namespace {

// Written before the terminal is taken over, so that these never touch the
// screen.
constexpr const char* kUsageLine =
    "Usage: tarv [-a] [-p N] [-b N] [-u | -d] [-c FILE] [/Pn] [/Bn] [/S] [/R]\n";
constexpr const char* kHelp =
    "Runs file transfers through the protocol programs configured in tarv.dat\n"
    "(edited with tarvcfg).\n"
    "\n"
    "  -p N, --port=N      comm port N, filled in for %P (also /PN)\n"
    "  -b N, --speed=N     comm speed N, filled in for %B (also /BN)\n"
    "  -u, --upload        open the upload menu at once (also /S)\n"
    "  -d, --download      open the download menu at once (also /R)\n"
    "  -c, --config FILE   use FILE as the configuration\n"
    "  -a, --again         after a transfer, back to the main menu (Esc ends)\n"
    "  --help              show this text and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The slash forms may stand anywhere in a word and in either case. Of the\n"
    "menu options the last one given wins.\n"
    "\n"
    "Without -c the configuration is ./tarv.dat when it exists, else\n"
    "$XDG_CONFIG_HOME/tarvane/tarv.dat (~/.config/tarvane/tarv.dat when\n"
    "XDG_CONFIG_HOME is unset or empty) when that exists, else ./tarv.dat.\n";

// A command line that cannot be read, told before the screen is touched.
constexpr int kExitUsage = 64;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const tarv::shell::CommandLine command = tarv::shell::ParseCommandLine(args);
  if (!command.error.empty()) {
    std::fprintf(stderr, "tarv: %s\n%s", command.error.c_str(), kUsageLine);
    return kExitUsage;
  }
  if (command.help) {
    std::fputs(kUsageLine, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command.version) {
    std::puts("tarv (Tarvane) " TARV_VERSION);
    return 0;
  }
  return tarv::RunProgramMain(
      "tarv", argc, argv, [&command](const std::vector<std::string>& words, std::string& note) {
        tarv::shell::ShellProgram program;
        const tarv::ConfigLocation where = tarv::FindConfigFile(command.config);
        program.config_path = where.path;
        program.config_tried = where.tried;
        program.example_config = tarv::InstalledExample(words.empty() ? "" : words[0]);
        const int code = tarv::shell::RunShell(program, words);
        note = program.exit_note;
        return code;
      });
}
