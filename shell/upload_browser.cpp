#include "shell/shell.h"

namespace tarv::shell {

// Placeholder until the browser is written.
bool BrowseUploadFiles(char) {
  g.LastKey = 27;
  return false;
}

}  // namespace tarv::shell
