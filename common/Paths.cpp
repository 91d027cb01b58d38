/*
 * Checks and creates paths through stat and std::filesystem, turning file system errors into false
 * instead of exceptions.
 */
#include "common/Paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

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
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories also returns false when the folders already exist, so success is judged by
  // the error code and a fresh look at the path.
  return !ec && IsFolder(path);
}

}  // namespace vel
