#pragma once
// Where a reader's ExtractToStream writes a file's data.
#include <sys/types.h>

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
  // Moves size bytes of the open file fd, from offset, into the stream inside the
  // kernel. Returns the bytes moved, or -1 on a failure to write. Fewer than size
  // (0 included) means the rest must come through Write: the stream cannot take
  // bytes that way, or the file ended.
  virtual std::int64_t CopyFrom(int fd, std::int64_t offset, std::uint64_t size);
  // size bytes of zeros: a hole of a sparse file. Streams that can leave a hole
  // (a regular file) do; the others are written zeros.
  virtual bool Skip(std::uint64_t size);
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
  // The file will hold size bytes: where the volume writes a large file faster with
  // its space reserved (ext4), Write reserves it a step ahead of the data.
  void Expect(std::uint64_t size);
  // Gives back what was reserved past the data written; before the file is closed.
  void EndReserve();
  // copy_file_range into a regular file where it shares the source's extents (the
  // same btrfs or XFS volume, block-aligned), splice into a pipe; anything else,
  // where Write is the faster way, or a kernel without them, says 0.
  std::int64_t CopyFrom(int fd, std::int64_t offset, std::uint64_t size) override;
  // A regular file is extended past the hole, which takes no space.
  bool Skip(std::uint64_t size) override;
  int Errno() const { return m_errno; }

private:
  enum class KernelCopy : std::uint8_t { Unknown, File, Pipe, None };
  KernelCopy Mode();
  bool Shares(int fd, std::int64_t offset);
  void ReserveFor(std::size_t size);

  int m_fd;
  int m_errno = 0;
  KernelCopy m_copy = KernelCopy::Unknown;
  bool m_regular = false;  // known once Mode() has looked at the descriptor
  dev_t m_device = 0;      // of a file that can share extents, and its block size
  std::int64_t m_block = 4096;
  int m_sourceFd = -1;  // the last source asked about, and whether it lies on m_device
  bool m_sameDevice = false;
  bool m_reservesAhead = false;
  std::uint64_t m_expected = 0;  // the size Expect gave, 0 when nothing is reserved
  std::uint64_t m_position = 0;  // where the next byte goes, kept while reserving
  std::uint64_t m_reserved = 0;  // reserved below this offset
};

}  // namespace vel
