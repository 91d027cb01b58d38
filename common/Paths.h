#pragma once
// Path helpers for the real file system.
#include <string>

namespace vel {

// The path with "/" appended unless it is empty or already ends with one.
std::string IncludeTrailingBackslash(const std::string& path);
// Makes every folder of the path exist, creating missing levels from the left.
// False at the first level that cannot be created.
bool ForceFolders(const std::string& path);
// Whether a file or folder of this path exists (following links).
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

}  // namespace vel
