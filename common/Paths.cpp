#include "common/Paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace vel {

std::string IncludeTrailingBackslash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ForceFolders(const std::string& path) {
  if (path.empty()) return false;
  const std::string full = IncludeTrailingBackslash(path);
  // The empty prefix before the "/" of an absolute path is the root, which exists.
  for (std::size_t pos = full.find('/', 1); pos != std::string::npos; pos = full.find('/', pos + 1)) {
    const std::string prefix = full.substr(0, pos);
    if (IsFolder(prefix)) continue;
    if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(prefix))) return false;
  }
  return IsFolder(full);
}

}  // namespace vel
