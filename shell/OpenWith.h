#pragma once
// The desktop applications that open a file type, read from the desktop entries
// (*.desktop) and mimeapps.list files of the XDG data and config folders, and the
// argument vector of an application's Exec line for one file. Programs are always
// started from such a vector, never through a shell.
#include <string>
#include <vector>

namespace vel {

struct DesktopApp {
  std::string Id;         // desktop file id, "org.gnome.gedit.desktop"
  std::string Name;       // as menus show it
  std::string Icon;       // icon theme name or path, may be empty
  std::string Exec;       // the Exec line, unescaped
  std::string File;       // the desktop file's path
  bool Terminal = false;  // runs inside a terminal emulator
};

// Applications for any of the MIME types (the file's type first, then its parents),
// the user's default first, each once. Hidden entries are left out (NoDisplay ones
// still open files), as are entries whose TryExec program is missing and terminal
// programs when there is no x-terminal-emulator to run them in.
std::vector<DesktopApp> DesktopAppsFor(const std::vector<std::string>& mimeTypes);

// The arguments for opening path with the application: its Exec line split by the
// desktop entry quoting rules, with %f/%F as the path, %u/%U as its file URL, %c,
// %k and %i expanded and the other field codes dropped. When the line has no file
// code the path is appended; a terminal program gets "x-terminal-emulator -e" in
// front. Empty when the line is empty or badly quoted.
std::vector<std::string> ExecArguments(const DesktopApp& app, const std::string& path);

// "file://" and the path with every byte outside the unreserved set and "/" escaped.
std::string FileUrl(const std::string& path);

}  // namespace vel
