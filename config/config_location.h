// Where the programs find "tarv.dat": the file named with -c, else
// "./tarv.dat" when it exists, else the user's configuration folder's
// "tarvane/tarv.dat" when it exists, else "./tarv.dat" (so that a missing
// file behaves as it always has).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarv {

struct ConfigLocation {
  std::string path;                // the file to use
  std::vector<std::string> tried;  // in the order looked at
};

// `xdg_config_home` and `home` are the environment's values (null when
// unset); `exists` tells whether a file is there.
ConfigLocation FindConfigFile(const std::string& named, const char* xdg_config_home,
                              const char* home,
                              const std::function<bool(const std::string&)>& exists);

// The same with the process's environment and the attached DOS services.
ConfigLocation FindConfigFile(const std::string& named);

}  // namespace tarv
