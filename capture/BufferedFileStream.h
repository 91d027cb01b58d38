#pragma once
// An image file written through a large buffer: a capture hands it one sector
// at a time, and a system call per sector would dominate the transfer.
#include <cstdint>
#include <vector>

#include "image/Streams.h"

namespace vel {

class tqBufferedFileStream : public velOutputStream {
public:
  // Writes to fd, which it does not own.
  explicit tqBufferedFileStream(int fd, std::size_t bufferSize = 1 << 20) : m_fd(fd) { m_buffer.reserve(bufferSize); }
  bool Write(const void* data, std::size_t size) override;
  // Writes out what is buffered; false (and Errno set) on failure. Once a write
  // has failed every later one fails too.
  bool Flush();
  int Errno() const { return m_errno; }

private:
  int m_fd;
  int m_errno = 0;
  std::vector<std::uint8_t> m_buffer;
};

}  // namespace vel
