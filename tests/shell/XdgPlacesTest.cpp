// The XDG folders from the environment: defaults for unset, empty and relative
// values, lists in order with empty and relative items dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "shell/XdgPlaces.h"

namespace vel {
namespace {

// Sets or clears a variable for one scope and puts the old value back.
class EnvVar {
public:
  EnvVar(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(XdgPlacesTest, DefaultsAndLists) {
  struct Case {
    const char* name;
    std::optional<std::string> configHome, dataDirs, configDirs;
    std::string wantConfigHome;
    std::vector<std::string> wantDataDirs, wantConfigDirs;
  };
  const Case cases[] = {
      {"unset",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "/home/u/.config",
       {"/usr/local/share", "/usr/share"},
       {"/etc/xdg"}},
      {"empty", "", "", "", "/home/u/.config", {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
      {"relative ignored", "cfg", "rel:/opt/share", "x", "/home/u/.config", {"/opt/share"}, {"/etc/xdg"}},
      {"set", "/c", "/a::/b", "/e1:/e2", "/c", {"/a", "/b"}, {"/e1", "/e2"}},
  };
  EnvVar home("HOME", "/home/u");
  EnvVar dataHome("XDG_DATA_HOME", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar configHome("XDG_CONFIG_HOME", c.configHome);
    EnvVar dataDirs("XDG_DATA_DIRS", c.dataDirs);
    EnvVar configDirs("XDG_CONFIG_DIRS", c.configDirs);
    const tqXdgPlaces p = tqXdgPlaces::FromEnvironment();
    EXPECT_EQ(p.ConfigHome, c.wantConfigHome);
    EXPECT_EQ(p.DataHome, "/home/u/.local/share");
    EXPECT_EQ(p.DataDirs, c.wantDataDirs);
    EXPECT_EQ(p.ConfigDirs, c.wantConfigDirs);
    // The home folder ranks first.
    EXPECT_EQ(p.DataFolders().front(), p.DataHome);
    EXPECT_EQ(p.ConfigFolders().size(), c.wantConfigDirs.size() + 1);
  }
}

}  // namespace
}  // namespace vel
