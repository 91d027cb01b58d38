/*
 * Collects writes in a vector whose reserved capacity is the buffer size, and hands them to
 * write() when the next piece does not fit. The last bytes leave only through a final Flush().
 */
#include "capture/BufferedFileStream.h"

#include <unistd.h>

#include <cerrno>

namespace vel {

bool tqBufferedFileStream::Write(const void* data, std::size_t size) {
  if (m_errno) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (m_buffer.size() + size > m_buffer.capacity() && !Flush()) return false;
  // The buffer is empty here, so sending a large piece at once keeps the order.
  if (size >= m_buffer.capacity()) {
    m_buffer.assign(p, p + size);
    return Flush();
  }
  m_buffer.insert(m_buffer.end(), p, p + size);
  return true;
}

bool tqBufferedFileStream::Flush() {
  if (m_errno) return false;
  std::size_t done = 0;
  while (done < m_buffer.size()) {
    const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // write() returning 0 sets no errno, so EIO is recorded.
      m_errno = n < 0 ? errno : EIO;
      return false;
    }
    done += std::size_t(n);
  }
  m_buffer.clear();
  return true;
}

}  // namespace vel
