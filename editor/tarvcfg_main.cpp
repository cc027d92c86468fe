#include "common/program_main.h"
#include "editor/editor.h"

int main(int argc, char** argv) {
  return tarv::RunProgramMain("tarvcfg", argc, argv,
                              [](const std::vector<std::string>&) { return tarv::editor::RunEditor(); });
}
