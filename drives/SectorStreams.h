#pragma once
// Where a drive's written sectors come from: the image file being written to a drive.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel {

class tqInputStream {
public:
  virtual ~tqInputStream() = default;
  // Reads up to size bytes; returns how many were read (0 at the end or on failure).
  virtual std::size_t Read(void* data, std::size_t size) = 0;
  // Moves the read position by delta bytes (negative goes back); false when impossible.
  virtual bool Seek(std::int64_t delta) = 0;
};

class tqMemoryInputStream : public tqInputStream {
public:
  explicit tqMemoryInputStream(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes)) {}
  std::size_t Read(void* data, std::size_t size) override;
  bool Seek(std::int64_t delta) override;
  std::vector<std::uint8_t> Bytes;
  std::size_t Position = 0;
};

// Reads an open file descriptor that it does not own, from its current position.
class tqFdInputStream : public tqInputStream {
public:
  explicit tqFdInputStream(int fd) : m_fd(fd) {}
  std::size_t Read(void* data, std::size_t size) override;
  bool Seek(std::int64_t delta) override;
  int Errno() const { return m_errno; }

private:
  int m_fd;
  int m_errno = 0;
};

}  // namespace vel
