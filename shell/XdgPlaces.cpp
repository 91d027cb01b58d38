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

// The absolute folders of a colon-separated list; relative ones are invalid.
std::vector<std::string> AbsoluteItems(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ':');)
    if (!item.empty() && item[0] == '/') out.push_back(item);
  return out;
}

// A list variable; one that names no valid folder takes the default.
std::vector<std::string> FolderList(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  std::vector<std::string> out = AbsoluteItems(value ? value : "");
  return out.empty() ? AbsoluteItems(fallback) : out;
}

}  // namespace

tqXdgPlaces tqXdgPlaces::FromEnvironment() {
  const std::string home = EnvOr("HOME", "/tmp");
  tqXdgPlaces p;
  p.ConfigHome = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  p.DataHome = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  p.DataDirs = FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  p.ConfigDirs = FolderList("XDG_CONFIG_DIRS", "/etc/xdg");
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
