#include "shell/XdgPlaces.h"

#include <cstdlib>
#include <sstream>

namespace vel {
namespace {

// An unset or empty variable takes the default, and so does a relative path,
// which the rules call invalid.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? value : fallback;
}

// A colon-separated list; empty and relative items are dropped.
std::vector<std::string> FolderList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ':');)
    if (!item.empty() && item[0] == '/') out.push_back(item);
  return out;
}

}  // namespace

tqXdgPlaces tqXdgPlaces::FromEnvironment() {
  const std::string home = EnvOr("HOME", "/tmp");
  tqXdgPlaces p;
  p.ConfigHome = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  p.DataHome = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  p.DataDirs = FolderList(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
  p.ConfigDirs = FolderList(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"));
  return p;
}

std::vector<std::string> tqXdgPlaces::DataFolders() const {
  std::vector<std::string> out{DataHome};
  out.insert(out.end(), DataDirs.begin(), DataDirs.end());
  return out;
}

std::vector<std::string> tqXdgPlaces::ConfigFolders() const {
  std::vector<std::string> out{ConfigHome};
  out.insert(out.end(), ConfigDirs.begin(), ConfigDirs.end());
  return out;
}

}  // namespace vel
