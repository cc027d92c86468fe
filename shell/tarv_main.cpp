#include "common/program_main.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  return tarv::RunProgramMain("tarv", argc, argv, [](const std::vector<std::string>& args) {
    return tarv::shell::RunShell(args);
  });
}
