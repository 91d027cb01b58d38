#include "image/Streams.h"

#include <unistd.h>

#include <cerrno>

namespace vel {

bool velFdStream::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_errno = errno;
      return false;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace vel
