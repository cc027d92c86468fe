#include "config/config_location.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "config/config_file.h"
#include "os/os.h"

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
                        [](const std::string& path) {
                          std::unique_ptr<LineReader> in;
                          return !ConfigMissing(Os().OpenRead(path, in));
                        });
}

bool ConfigMissing(int open_error) { return open_error == ENOENT || open_error == ENOTDIR; }

std::string ConfigOpenErrorText(int open_error) {
  // OpenRead refuses what is neither a file nor a directory (a FIFO, a
  // device) with EINVAL, whose own text would say nothing here.
  return open_error == EINVAL ? "not a regular file" : Os().ErrorText(open_error);
}

}  // namespace tarv
