// tarv's entry point: the command line is read and answered before the
// terminal is touched; then the shell runs under the program guard.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/config_location.h"
#include "program/platform.h"
#include "program/program_main.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = tarv::PlatformArguments(argc, argv);
  const tarv::shell::CommandLine command = tarv::shell::ParseCommandLine(args);
  if (const std::optional<int> answered = tarv::shell::AnswerCommandLine(command)) return *answered;
  if (!command.ignored_words.empty()) {
    // Before the terminal is taken over, so that it never touches the screen.
    std::string line = "tarv: --line-on-stdio: ignoring";
    for (const std::string& word : command.ignored_words) line += " " + word;
    std::fprintf(stderr, "%s (the upload browser picks the files)\n", line.c_str());
  }
  tarv::PlatformStreams streams;
  streams.line_on_stdio = command.line_on_stdio;
  return tarv::RunProgramMain(
      "tarv", args,
      [&command, &args](std::string& note) {
        tarv::shell::ShellProgram program;
        program.options = command.options;
        // Run by a terminal program, tarv takes the folder's terminal.dat
        // first: its commands then need no path (and no ~, which no shell
        // would expand there).
        const bool line = command.line_on_stdio;
        const tarv::ConfigLocation where =
            tarv::FindConfigFile(command.config, line ? tarv::kTerminalConfigFileName : "");
        program.config_path = where.path;
        program.config_tried = where.tried;
        program.config_copy_to = where.copy_to;
        program.find_example = [&args, line] {
          return tarv::InstalledExample(args.empty() ? "" : args[0],
                                        line ? "terminal-programs/tarv.dat" : "tarv.dat");
        };
        const int code = tarv::shell::RunShell(program);
        note = program.exit_note;
        return code;
      },
      streams);
}
