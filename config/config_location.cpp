#include "config/config_location.h"

#include <cstdlib>

#include "config/config_file.h"
#include "dos/dos.h"

namespace tarv {

ConfigLocation FindConfigFile(const std::string& named, const char* xdg_config_home,
                              const char* home,
                              const std::function<bool(const std::string&)>& exists) {
  ConfigLocation where;
  if (!named.empty()) {
    where.path = named;
    where.tried.push_back(named);
    return where;
  }
  const std::string local = kConfigFileName;
  where.tried.push_back(local);
  if (exists(local)) {
    where.path = local;
    return where;
  }
  std::string folder;
  if (xdg_config_home != nullptr && *xdg_config_home != '\0')
    folder = xdg_config_home;
  else if (home != nullptr && *home != '\0')
    folder = std::string(home) + "/.config";
  if (!folder.empty()) {
    const std::string user = folder + "/tarvane/" + kConfigFileName;
    where.tried.push_back(user);
    if (exists(user)) {
      where.path = user;
      return where;
    }
  }
  where.path = local;
  return where;
}

ConfigLocation FindConfigFile(const std::string& named) {
  return FindConfigFile(named, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                        [](const std::string& path) { return Dos().FileExists(path); });
}

}  // namespace tarv
