// Where the programs find "tarv.dat": the file named with -c, else
// "./tarv.dat" when it exists, else the user's configuration folder's
// "tarvane/tarv.dat" when it exists, else "./tarv.dat" (so that a missing
// file behaves as it always has). tarv's line mode looks for the folder's
// "tarvane/terminal.dat" before all of these.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarv {

struct ConfigLocation {
  std::string path;                // the file to use
  std::vector<std::string> tried;  // in the order looked at
  // Where a copy of an example would be found next time: the named file,
  // else the folder's file (the first looked for there), else ./tarv.dat.
  std::string copy_to;
};

// The name tarv's line mode looks for in the user's folder first.
inline constexpr const char* kTerminalConfigFileName = "terminal.dat";

// `xdg_config_home` and `home` are the environment's values (null when
// unset); `exists` tells whether a file is there. `folder_first`, when not
// empty, is a name looked for in the user's folder before anything else
// (kTerminalConfigFileName in tarv's line mode); -c still wins over it.
ConfigLocation FindConfigFile(const std::string& named, const char* xdg_config_home,
                              const char* home,
                              const std::function<bool(const std::string&)>& exists,
                              const std::string& folder_first = {});

// The same with the process's environment and the attached OS services.
// A file counts as there when something stands under its name, readable or
// not: a file the user may not read, a directory or a FIFO by that name is
// the configuration that cannot be read, not a missing one.
ConfigLocation FindConfigFile(const std::string& named, const std::string& folder_first = {});

// Whether an error of OpenRead means that nothing stands under the name.
bool ConfigMissing(int open_error);
// Why the configuration could not be opened, for a message.
std::string ConfigOpenErrorText(int open_error);

}  // namespace tarv
