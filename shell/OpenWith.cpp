/*
 * Finds the installed applications that can open given MIME types, and turns a chosen one's Exec
 * line into an argument list. DesktopAppsFor builds a new Catalog from the applications folders on
 * each call, then ranks its ids by the mimeapps.list files. ExecArguments takes such an entry and
 * a path, splits Exec into words and fills in the field codes. Nothing is started here; the caller
 * gets the words to run.
 */
#include "shell/OpenWith.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "shell/KeyFile.h"
#include "shell/XdgPlaces.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Debian's name for the user's terminal emulator; "-e" runs a command in it.
const char* const kTerminal = "x-terminal-emulator";

// A variable that is set but empty counts as unset.
std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Empty items are dropped, so the usual closing separator adds nothing: "a;b;" gives "a" and "b".
std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator))
    if (!item.empty()) out.push_back(item);
  return out;
}

// The string escapes of desktop entry values: \s \n \t \r \\.
std::string Unescape(const std::string& value) {
  // First of two passes over Exec: \\$ in the file becomes \$ here, and SplitExec then turns that
  // into $ inside double quotes. A lone backslash at the end is kept.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// A name with a slash is tested as it stands; others are looked up in the PATH folders.
bool ProgramExists(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  for (const std::string& d : SplitList(Env("PATH", "/usr/bin:/bin"), ':'))
    if (::access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// An entry in apps with an empty Exec is known but unusable; byType holds only usable ids.
struct Catalog {
  std::map<std::string, DesktopApp> apps;                  // by id, the first folder wins
  std::map<std::string, std::vector<std::string>> byType;  // MIME type -> ids in folder order
};

void AddDesktopFile(Catalog& catalog, const fs::path& file, const std::string& id) {
  if (catalog.apps.count(id)) return;
  auto entry = ReadKeyFileGroup(file.string(), "Desktop Entry");
  DesktopApp app{id, entry["Name"], entry["Icon"], Unescape(entry["Exec"]), file.string(), entry["Terminal"] == "true"};
  // Listed first even when unusable, so it hides an entry of the same id further down.
  catalog.apps.emplace(id, app);
  const bool usable = entry["Type"] == "Application" && entry["Hidden"] != "true" && !app.Exec.empty() &&
                      (entry["TryExec"].empty() || ProgramExists(Unescape(entry["TryExec"]))) &&
                      (!app.Terminal || ProgramExists(kTerminal));
  if (!usable) {
    // The empty Exec is the mark that DesktopAppsFor tests before it offers an id.
    catalog.apps[id].Exec.clear();
    return;
  }
  for (const std::string& type : SplitList(entry["MimeType"], ';')) catalog.byType[type].push_back(id);
}

void ScanApplications(Catalog& catalog, const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> files;
  // A missing folder sets ec, so the loop is skipped and the folder simply adds nothing.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Files directly in root have depth 0. Entries at depth 5 are still looked at, but folders
    // there are not entered.
    if (it.depth() > 4) it.disable_recursion_pending();
    if (it->path().extension() == ".desktop" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  // Listing order differs between file systems; the offered order must not.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    // The desktop file id: the path below applications/ with "/" turned into "-".
    std::string id = fs::relative(p, root, ec).string();
    std::replace(id.begin(), id.end(), '/', '-');
    AddDesktopFile(catalog, p, id);
  }
}

}  // namespace

std::vector<DesktopApp> DesktopAppsFor(const std::vector<std::string>& mimeTypes) {
  const tqXdgPlaces places = tqXdgPlaces::FromEnvironment();
  Catalog catalog;
  for (const std::string& d : places.DataFolders()) ScanApplications(catalog, fs::path(d) / "applications");
  std::vector<std::string> order;
  std::set<std::string> removed;
  // An id ranks where it is first added; ids that are not installed, unusable, removed or already
  // listed are ignored.
  auto add = [&](const std::string& id) {
    auto it = catalog.apps.find(id);
    if (it != catalog.apps.end() && !it->second.Exec.empty() && !removed.count(id) &&
        std::find(order.begin(), order.end(), id) == order.end())
      order.push_back(id);
  };
  std::vector<std::string> lists;
  for (const std::string& d : places.ConfigFolders()) lists.push_back(d + "/mimeapps.list");
  for (const std::string& d : places.DataFolders()) lists.push_back(d + "/applications/mimeapps.list");
  for (const std::string& type : mimeTypes) {
    // Removals for a type are collected before its adds, because add checks the set but never
    // takes back an id already in order.
    for (const std::string& list : lists)
      for (const std::string& id : SplitList(ReadKeyFileGroup(list, "Removed Associations")[type], ';'))
        removed.insert(id);
    // Groups are the outer loop, so the defaults of all lists come before an added association
    // from any of them. Applications that merely declare the type in their own entry follow last.
    for (const char* group : {"Default Applications", "Added Associations"})
      for (const std::string& list : lists)
        for (const std::string& id : SplitList(ReadKeyFileGroup(list, group)[type], ';')) add(id);
    for (const std::string& id : catalog.byType[type]) add(id);
  }
  std::vector<DesktopApp> out;
  for (const std::string& id : order) out.push_back(catalog.apps[id]);
  return out;
}

std::string FileUrl(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

namespace {

// The Exec line split into words; inside double quotes \" \` \$ \\ stand for the
// character. Nullopt-like empty result with ok=false on an unclosed quote.
std::vector<std::string> SplitExec(const std::string& exec, bool& ok) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  ok = true;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
        word += exec[++i];
      } else {
        word += c;
      }
    } else if (c == '"') {
      // The opening quote already starts a word, so "" yields an empty argument. Quoted text joins
      // what touches it: a"b c"d is the single word ab cd.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) ok = false;
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

// An empty result means that Exec has no words or an unclosed quote. Codes are filled in after
// splitting, so a path with blanks stays one argument. With Icon "disc", Name "View" and path "/a
// b", the line "app %i --name=%c %f" gives app, --icon, disc, --name=View and /a b.
std::vector<std::string> ExecArguments(const DesktopApp& app, const std::string& path) {
  bool ok = false;
  const std::vector<std::string> words = SplitExec(app.Exec, ok);
  if (!ok || words.empty()) return {};
  std::vector<std::string> args;
  if (app.Terminal) args = {kTerminal, "-e"};
  bool fileGiven = false;
  for (const std::string& w : words) {
    // Handled as a whole word because it becomes two arguments, or none without an icon.
    if (w == "%i") {
      if (!app.Icon.empty()) args.insert(args.end(), {"--icon", app.Icon});
      continue;
    }
    // The list codes %F and %U get the same single file as %f and %u.
    if (w == "%F" || w == "%U" || w == "%f" || w == "%u") {
      args.push_back(w == "%f" || w == "%F" ? path : FileUrl(path));
      fileGiven = true;
      continue;
    }
    std::string out;
    bool dropped = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      // A "%" that ends the word has no code after it and is kept as text.
      if (w[i] != '%' || i + 1 == w.size()) {
        out += w[i];
        continue;
      }
      const char code = w[++i];
      switch (code) {
        case '%': out += '%'; break;
        case 'f':
        case 'F': out += path, fileGiven = true; break;
        case 'u':
        case 'U': out += FileUrl(path), fileGiven = true; break;
        case 'c': out += app.Name; break;
        case 'k': out += app.File; break;
        default: dropped = true; break;  // deprecated or unknown codes expand to nothing
      }
    }
    // A word left empty by a dropped code vanishes, while an empty word written as "" in Exec is
    // kept.
    if (!out.empty() || !dropped) args.push_back(out);
  }
  // An Exec line without a file code still gets the path, as its last argument.
  if (!fileGiven) args.push_back(path);
  return args;
}

}  // namespace vel
