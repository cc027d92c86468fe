// tarvcfg's entry point: the command line is read and answered before the
// terminal is touched, so --help and --version work without one; then the
// editor runs under the program guard.
#include <string>
#include <vector>

#include "config/config_location.h"
#include "editor/editor.h"
#include "program/platform.h"
#include "program/program_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = tarv::PlatformArguments(argc, argv);
  const tarv::editor::EditorCommandLine command = tarv::editor::ParseEditorCommandLine(args);
  if (const std::optional<int> answered = tarv::editor::AnswerCommandLine(command))
    return *answered;
  return tarv::RunProgramMain("tarvcfg", args, [&command](std::string& note) {
    tarv::editor::EditorProgram program;
    program.config_path = tarv::FindConfigFile(command.config).path;
    const int code = tarv::editor::RunEditor(program);
    note = program.exit_note;
    return code;
  });
}
