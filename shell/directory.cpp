#include "shell/shell.h"

namespace tarv::shell {

// Placeholder until the listing is written.
void ReadDirectory() {}
void EnumerateDrives() {}

}  // namespace tarv::shell
