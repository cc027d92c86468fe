/*
 * Picks the configuration file by putting candidate names in order of preference and taking the
 * first that an existence test accepts. The longer FindConfigFile works only from its arguments;
 * the shorter one feeds it the process's environment and a test that tries to open each name.
 */
#include "config/config_location.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "config/config_file.h"
#include "os/os.h"

namespace tarv {

ConfigLocation FindConfigFile(const std::string& named, const char* xdg_config_home,
                              const char* home,
                              const std::function<bool(const std::string&)>& exists,
                              const std::string& folder_first) {
  ConfigLocation where;
  // Returned without asking `exists`, so a mistyped name never falls back to another file.
  if (!named.empty()) {
    where.path = where.copy_to = named;
    where.tried.push_back(named);
    return where;
  }
  std::string folder;
  // An empty variable counts as unset; with neither usable, `folder` stays empty and only the
  // local name is tried.
  if (xdg_config_home != nullptr && *xdg_config_home != '\0')
    folder = std::string(xdg_config_home) + "/tarvane/";
  else if (home != nullptr && *home != '\0')
    folder = std::string(home) + "/.config/tarvane/";
  const std::string local = kConfigFileName;
  std::vector<std::string> names;
  if (!folder.empty() && !folder_first.empty()) names.push_back(folder + folder_first);
  names.push_back(local);
  if (!folder.empty()) names.push_back(folder + kConfigFileName);
  for (const std::string& name : names) {
    where.tried.push_back(name);
    if (exists(name)) {
      where.path = where.copy_to = name;
      return where;
    }
  }
  where.path = local;
  where.copy_to =
      folder.empty() ? local : folder + (folder_first.empty() ? kConfigFileName : folder_first);
  // With only HOME=/home/u set and `folder_first` "terminal.dat", `path` is "tarv.dat" but
  // `copy_to` is "/home/u/.config/tarvane/terminal.dat".
  return where;
}

ConfigLocation FindConfigFile(const std::string& named, const std::string& folder_first) {
  return FindConfigFile(
      named, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
      [](const std::string& path) {
        std::unique_ptr<LineReader> in;
        return !ConfigMissing(Os().OpenRead(path, in));
      },
      folder_first);
}

// ENOTDIR means a parent in the path is no directory, so nothing can stand below it.
bool ConfigMissing(int open_error) { return open_error == ENOENT || open_error == ENOTDIR; }

std::string ConfigOpenErrorText(int open_error) {
  // OpenRead refuses what is neither a file nor a directory (a FIFO, a
  // device) with EINVAL, whose own text would say nothing here.
  return open_error == EINVAL ? "not a regular file" : Os().ErrorText(open_error);
}

}  // namespace tarv
