/*
 * Feeds bytes from memory or from a file descriptor, both moving a current position that Read
 * advances and Seek shifts.
 */
#include "drives/SectorStreams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vel {

std::size_t tqMemoryInputStream::Read(void* data, std::size_t size) {
  // Seek may leave Position past the end; the inner min then makes the remainder 0 instead of
  // letting the unsigned subtraction wrap.
  const std::size_t n = std::min(size, Bytes.size() - std::min(Position, Bytes.size()));
  if (n) std::memcpy(data, Bytes.data() + Position, n);
  Position += n;
  return n;
}

bool tqMemoryInputStream::Seek(std::int64_t delta) {
  const std::int64_t target = std::int64_t(Position) + delta;
  if (target < 0) return false;
  Position = std::size_t(target);
  return true;
}

std::size_t tqFdInputStream::Read(void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    // One read may return less than asked, as pipes do, so the loop goes on until size is reached,
    // the input ends or an error comes.
    const ssize_t n = ::read(m_fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) m_errno = errno;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}

bool tqFdInputStream::Seek(std::int64_t delta) { return ::lseek(m_fd, off_t(delta), SEEK_CUR) >= 0; }

}  // namespace vel
