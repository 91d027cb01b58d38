#pragma once
// Where the user's configuration and data lie, by the XDG base directory rules.
#include <string>
#include <vector>

namespace vel {

struct tqXdgPlaces {
  std::string ConfigHome;                    // $XDG_CONFIG_HOME, else ~/.config
  std::string DataHome;                      // $XDG_DATA_HOME, else ~/.local/share
  std::vector<std::string> DataDirs;         // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
  std::vector<std::string> ConfigDirs = {};  // $XDG_CONFIG_DIRS, else /etc/xdg

  static tqXdgPlaces FromEnvironment();
  // The home folder first, then the system folders, as the rules rank them.
  std::vector<std::string> DataFolders() const;
  std::vector<std::string> ConfigFolders() const;
};

}  // namespace vel
