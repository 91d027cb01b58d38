/*
 * Walks from the destination folder down to a subfolder one component at a time, opening each
 * level relative to the descriptor of its parent, so a swapped or linked folder below the
 * destination can't redirect the walk. The last folder reached stays open with its components as a
 * one-entry cache, which the next lookup reuses or closes.
 */
#include "extract/SafeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/Paths.h"

namespace vel {

SafeFolders::SafeFolders(std::string destination) : m_destination(std::move(destination)) {}

SafeFolders::~SafeFolders() { DropCache(); }

void SafeFolders::DropCache() {
  if (m_cachedFd >= 0) ::close(m_cachedFd);
  m_cachedFd = -1;
  m_cachedPath.clear();
}

std::string SafeFolders::Join(const std::vector<std::string>& components, std::size_t count) const {
  std::string path = m_destination;
  for (std::size_t i = 0; i < count; ++i) path = IncludeTrailingBackslash(path) + components[i];
  return path;
}

int SafeFolders::Folder(const std::vector<std::string>& components, std::size_t count, bool create, bool& created) {
  created = false;
  // With count 2, {a, b, x} followed by {a, b, y} hits the cache, since only a and b are compared.
  // The vector must hold at least count components.
  if (m_cachedFd >= 0 && m_cachedPath.size() == count &&
      std::equal(m_cachedPath.begin(), m_cachedPath.end(), components.begin()))
    return m_cachedFd;
  DropCache();
  // The destination itself is the user's choice and may be reached through links.
  const std::string destination = m_destination.empty() ? "." : m_destination;
  if (create && !IsFolder(destination)) {
    if (!ForceFolders(destination)) {
      // errno of the open below names the reason (a file in the way, no permission).
      const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      return -1;
    }
    created = true;
  }
  int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < count && fd >= 0; ++i) {
    // A link fails here with an error other than ENOENT, so it ends the walk instead of being
    // created over.
    int next = ::openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means the name appeared after the failed open; the second open still rejects a link
      // or a file.
      if (::mkdirat(fd, components[i].c_str(), 0777) == 0 || errno == EEXIST) {
        created = true;
        next = ::openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
    }
    // close may overwrite errno, which the caller reads after -1.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = next;
  }
  if (fd < 0) return -1;
  m_cachedFd = fd;
  m_cachedPath.assign(components.begin(), components.begin() + std::ptrdiff_t(count));
  return fd;
}

}  // namespace vel
