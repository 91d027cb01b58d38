// The applications for a file type from desktop entries and mimeapps.list, and the
// argument vector built from an Exec line for one file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shell/OpenWith.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Checks the lookup of applications for MIME types and the building of their argument vectors. The
// first test writes desktop entries into a system and a user folder, points the XDG variables at
// them and compares the ids DesktopAppsFor returns. These variables belong to the whole process,
// so the test ends by putting PATH back and unsetting the others. The second test needs no files:
// it passes Exec lines to ExecArguments and compares the result.
void SetEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// Keeps the order of the applications, so comparing ids checks the ranking as well as the
// selection.
std::vector<std::string> Ids(const std::vector<DesktopApp>& apps) {
  std::vector<std::string> ids;
  for (const DesktopApp& a : apps) ids.push_back(a.Id);
  return ids;
}

TEST(OpenWithTest, ApplicationsForATypeDefaultFirst) {
  test::TempDir home;
  const std::string system = home / "system/applications";
  const std::string user = home / "user/applications";
  fs::create_directories(system + "/vendor");
  fs::create_directories(user);
  fs::create_directories(home / "config");
  auto entry = [](const std::string& file, const std::string& body) {
    test::WriteText(file, "[Desktop Entry]\nType=Application\n" + body);
  };
  entry(system + "/editor.desktop", "Name=Editor\nName[de]=Bearbeiter\nExec=editor %f\nMimeType=text/plain;\n");
  // An entry in a subfolder gets the folder's name in its id, joined by a dash:
  // vendor/viewer.desktop becomes vendor-viewer.desktop.
  entry(system + "/vendor/viewer.desktop", "Name=Viewer\nExec=viewer %U\nMimeType=text/plain;text/x-log;\n");
  entry(system + "/term.desktop", "Name=Term\nExec=tvim %F\nTerminal=true\nMimeType=text/x-log;\n");
  entry(system + "/logs.desktop", "Name=Logs\nExec=logs\nMimeType=text/x-log;\nNoDisplay=true\n");
  // TryExec names a program that does not exist, so the entry is left out although its type
  // matches.
  entry(system + "/gone.desktop", "Name=Gone\nExec=gone\nMimeType=text/plain;\nTryExec=/nonexistent/gone\n");
  entry(system + "/hiddenbyuser.desktop", "Name=Shown\nExec=shown\nMimeType=text/plain;\n");
  // The user's copy of an id hides the system's.
  entry(user + "/hiddenbyuser.desktop", "Name=Shown\nExec=shown\nHidden=true\n");
  test::WriteText(home / "config/mimeapps.list",
                  "[Default Applications]\ntext/plain=vendor-viewer.desktop;\n"
                  "[Removed Associations]\ntext/x-log=logs.desktop;\n");
  SetEnv("XDG_DATA_HOME", home / "user");
  SetEnv("XDG_DATA_DIRS", home / "system");
  SetEnv("XDG_CONFIG_HOME", home / "config");
  // Names a folder that is not there, so that the machine's own mimeapps.list is not read from the
  // default location.
  SetEnv("XDG_CONFIG_DIRS", home / "noconfig");

  const auto apps = DesktopAppsFor({"text/x-log", "text/plain"});
  // The viewer handles both types asked for but appears once.
  EXPECT_EQ(Ids(apps), (std::vector<std::string>{"vendor-viewer.desktop", "editor.desktop"}));
  ASSERT_FALSE(apps.empty());
  EXPECT_EQ(apps[0].Name, "Viewer");
  // The default leads even for a type that every entry lists.
  EXPECT_EQ(Ids(DesktopAppsFor({"text/plain"})), (std::vector<std::string>{"vendor-viewer.desktop", "editor.desktop"}));
  EXPECT_TRUE(DesktopAppsFor({"application/x-unknown"}).empty());

  // A terminal program is offered only with a terminal emulator to run it in.
  const std::string path = std::getenv("PATH");
  fs::create_directories(home / "bin");
  // The folder is still empty, which hides the terminal emulators of the machine running the test.
  SetEnv("PATH", home / "bin");
  EXPECT_EQ(Ids(DesktopAppsFor({"text/x-log"})), std::vector<std::string>{"vendor-viewer.desktop"});
  test::WriteText(home / "bin/x-terminal-emulator", "#!/bin/sh\n");
  // WriteText makes an ordinary file; the execute bit is what makes it a program to be found in
  // PATH.
  fs::permissions(home / "bin/x-terminal-emulator", fs::perms::owner_all);
  EXPECT_EQ(Ids(DesktopAppsFor({"text/x-log"})), (std::vector<std::string>{"term.desktop", "vendor-viewer.desktop"}));
  SetEnv("PATH", path);
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) ::unsetenv(name);
}

TEST(OpenWithTest, ExecLinesBecomeArgumentVectors) {
  // A name a shell would act on stays one argument.
  const std::string path = "/tmp/a b;$(rm -rf x)'.txt";
  const std::string url = "file:///tmp/a%20b%3B%24%28rm%20-rf%20x%29%27.txt";
  struct Case {
    const char* exec;
    std::vector<std::string> args;
  };
  // A line without a field code, such as gedit, gets the path appended. %i becomes two arguments,
  // %c is replaced inside its word, %% gives one percent sign and the obsolete %d disappears.
  // Backslash escapes are removed inside quotes, but $HOME stays literal since no shell expands
  // it. An unclosed quote or an empty line gives no arguments at all.
  const Case cases[] = {
      {"\"my editor\" --new %U", {"my editor", "--new", url}},
      {"gedit", {"gedit", path}},
      {"app %f %i --name=%c 100%% %d", {"app", path, "--icon", "app-icon", "--name=Editor", "100%"}},
      {"sh -c \"echo \\\"x\\\" \\$HOME\" %u", {"sh", "-c", "echo \"x\" $HOME", url}},
      {"\"unclosed %f", {}},
      {"TERMINAL vim %F", {"x-terminal-emulator", "-e", "vim", path}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    std::string exec = c.exec;
    // The prefix is this table's own mark for Terminal=true. Its nine characters are cut off
    // before the line is used.
    const bool terminal = exec.rfind("TERMINAL ", 0) == 0;
    if (terminal) exec.erase(0, 9);
    // Filled by position: "Editor" is what %c yields and "app-icon" what %i yields, so reordering
    // the string fields of DesktopApp would still compile but mix them up.
    const DesktopApp app{"e.desktop", "Editor", "app-icon", exec, "/apps/e.desktop", terminal};
    EXPECT_EQ(ExecArguments(app, path), c.args);
  }
}

}  // namespace
}  // namespace vel
