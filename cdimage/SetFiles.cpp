/*
 * Finds the files that a sheet names, starting from the sheet's own folder. A name is cut into
 * parts, each part is looked up in turn, first as written and then without regard to case, and the
 * end result must be a regular file. The opener for a sheet and the search for a sibling file both
 * rely on this lookup.
 */
#include "cdimage/SetFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vel {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of folder whose name equals part but for case; "" when none does.
std::string MatchCase(const std::string& folder, const std::string& part) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  const std::string want = Lower(part);
  std::string found;
  while (dirent* e = ::readdir(dir)) {
    // When several entries differ only in case, the first one the directory lists wins.
    if (Lower(e->d_name) == want) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The parts of a name below the sheet's folder.
std::vector<std::string> SafeParts(const std::string& name) {
  std::string n = name;
  // Sheets written on Windows separate folders with backslashes.
  for (char& c : n)
    if (c == '\\') c = '/';
  std::vector<std::string> parts;
  bool escapes = !n.empty() && n[0] == '/';
  if (n.size() >= 2 && n[1] == ':') escapes = true;  // a drive letter
  std::size_t start = 0;
  while (start <= n.size()) {
    const std::size_t slash = std::min(n.find('/', start), n.size());
    const std::string part = n.substr(start, slash - start);
    if (part == "..") escapes = true;
    if (!part.empty() && part != "." && part != "..") parts.push_back(part);
    start = slash + 1;
  }
  // An absolute name or one that climbs with ".." keeps only its last part: "C:\rips\disc.bin"
  // becomes "disc.bin" and is looked for beside the sheet.
  if (escapes && !parts.empty()) parts = {parts.back()};
  return parts;
}

}  // namespace

std::string PrintableName(const std::string& name) {
  std::string out;
  // For messages only: control bytes become '?' and the length is capped at 255 bytes. Lookups use
  // the name as given.
  for (unsigned char c : name.substr(0, 255)) out += c < 0x20 || c == 0x7F ? '?' : char(c);
  return out;
}

std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.b/disc" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot));
}

std::string FindSetFile(const std::string& folder, const std::string& name) {
  const std::vector<std::string> parts = SafeParts(name);
  if (parts.empty()) return {};
  std::string path = folder;
  for (const std::string& part : parts) {
    const std::string exact = (path.empty() ? "" : path + "/") + part;
    struct stat st {};
    // The exact name goes first, so the folder is scanned only on a miss.
    if (::stat(exact.c_str(), &st) == 0) {
      path = exact;
      continue;
    }
    const std::string other = MatchCase(path, part);
    if (other.empty()) return {};
    path = (path.empty() ? "" : path + "/") + other;
  }
  return IsRegular(path) ? path : std::string();
}

std::string SiblingFile(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  // Only the last extension goes: "Disc.v2.img" with ".ccd" looks for "Disc.v2.ccd".
  if (dot != std::string::npos) base.resize(dot);
  return FindSetFile(folder, base + extension);
}

CdFileOpener SetFolderOpener(const std::string& sheetPath) {
  const std::size_t slash = sheetPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : sheetPath.substr(0, slash);
  // The folder is captured by value, so the opener can outlive sheetPath. The error is worded as
  // the end of a sentence that the caller begins.
  return [folder](const std::string& name, std::string& error) -> std::shared_ptr<velByteSource> {
    const std::string path = FindSetFile(folder, name);
    if (path.empty()) {
      error = "\"" + PrintableName(name) + "\", which is missing";
      return nullptr;
    }
    int code = 0;
    auto source = OpenFileSource(path, &code);
    if (!source) error = "\"" + PrintableName(name) + "\", which cannot be opened: " + std::strerror(code);
    return source;
  };
}

}  // namespace vel
