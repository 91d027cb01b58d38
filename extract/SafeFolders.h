#pragma once
// Creating folders and files below an extraction destination without letting names
// from an image reach outside it: every name is one path component, and no symbolic
// link below the destination is followed.
#include <string>
#include <vector>

#include "extract/SafeNames.h"

namespace vel {

class SafeFolders {
public:
  explicit SafeFolders(std::string destination);
  ~SafeFolders();
  SafeFolders(const SafeFolders&) = delete;
  SafeFolders& operator=(const SafeFolders&) = delete;

  // The destination with the components joined by "/".
  std::string Join(const std::vector<std::string>& components, std::size_t count) const;

  // A descriptor of the folder made of the first `count` components, or -1 (errno
  // set). With create, missing levels are made and `created` tells whether any was.
  // The descriptor stays owned by this object; it is valid until the next call.
  int Folder(const std::vector<std::string>& components, std::size_t count, bool create, bool& created);

private:
  void DropCache();
  std::string m_destination;
  std::vector<std::string> m_cachedPath;
  int m_cachedFd = -1;
};

}  // namespace vel
