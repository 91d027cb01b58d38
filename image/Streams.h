#pragma once
// Where a reader's ExtractToStream writes a file's data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

class velOutputStream {
public:
  virtual ~velOutputStream() = default;
  // Writes all of data; false on any failure.
  virtual bool Write(const void* data, std::size_t size) = 0;
};

// Collects the data in memory (cat to a buffer, tests).
class velMemoryStream : public velOutputStream {
public:
  bool Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + size);
    return true;
  }
  std::vector<std::uint8_t> Bytes;
};

// Writes to an open file descriptor that it does not own.
class velFdStream : public velOutputStream {
public:
  explicit velFdStream(int fd) : m_fd(fd) {}
  bool Write(const void* data, std::size_t size) override;
  int Errno() const { return m_errno; }

private:
  int m_fd;
  int m_errno = 0;
};

}  // namespace vel
