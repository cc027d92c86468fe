#include "shell/shell.h"

namespace tarv::shell {

ShellState gs;
void ResetShellState() { gs = ShellState{}; }

// Placeholder until the shell is written.
int RunShell(const std::vector<std::string>&) { return 0; }

}  // namespace tarv::shell
