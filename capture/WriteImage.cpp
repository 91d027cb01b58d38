/*
 * Gives a write its image as one stream, whether the bytes come from a container's disk, from a
 * plain file at its data offset or from a compressed file unpacked while it is read. Open picks
 * one of the three, hands the stream to m_stream and keeps a plain pointer to its concrete type.
 * Error asks through that pointer why the data stopped, so it is worth calling once Stream gives
 * no more.
 */
#include "capture/WriteImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vel {

// A container's disk read from its start; the first range it cannot give stops
// the stream, so that the write stops there rather than writing zeros for it.
class tqWriteImage::velDiskStream final : public tqInputStream {
public:
  explicit velDiskStream(std::shared_ptr<velByteSource> disk) : m_source(std::move(disk)) {}
  std::size_t Read(void* data, std::size_t size) override {
    if (!m_failure.empty() || m_at >= m_source->Size()) return 0;
    const auto n = std::size_t(std::min<std::int64_t>(std::int64_t(size), m_source->Size() - m_at));
    if (m_source->ReadAt(m_at, data, n) < 0) {
      const std::string why = m_source->UnreadableReason(m_at, std::int64_t(n));
      m_failure =
          "the disk inside cannot be read at byte " + std::to_string(m_at) + (why.empty() ? "" : " (" + why + ")");
      // The caller sees the same 0 as at the disk's end; m_failure tells the two apart and, once
      // set, makes each later Read give 0 too.
      return 0;
    }
    m_at += std::int64_t(n);
    return n;
  }
  // Moving past the end is allowed, and the next Read then gives 0; a move before byte 0 is
  // refused and changes nothing.
  bool Seek(std::int64_t delta) override {
    if (m_at + delta < 0) return false;
    m_at += delta;
    return true;
  }
  const std::string& Failure() const { return m_failure; }

private:
  std::shared_ptr<velByteSource> m_source;
  std::int64_t m_at = 0;
  std::string m_failure;
};

tqWriteImage::~tqWriteImage() {
  // The stream goes first, as it may still hold m_fd.
  m_stream.reset();
  if (m_fd >= 0) ::close(m_fd);
}

bool tqWriteImage::Open(const std::string& path, const tqWriteSource& source, std::string& error) {
  m_path = path;
  m_kind = source.Compression;
  // A container's disk needs no descriptor here: m_fd stays -1 and the destructor closes nothing.
  if (source.Disk) {
    auto disk = std::make_unique<velDiskStream>(source.Disk);
    m_disk = disk.get();
    m_stream = std::move(disk);
    return true;
  }
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0 || ::lseek(m_fd, source.Offset, SEEK_SET) != source.Offset) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (source.Compression == TCompression::None) {
    auto plain = std::make_unique<tqFdInputStream>(m_fd);
    m_plain = plain.get();
    m_stream = std::move(plain);
    return true;
  }
  std::string why;
  auto compressed = tqDecompressingStream::Open(m_fd, source.Compression, why);
  if (!compressed) {
    error = "cannot open " + path + ": " + why;
    return false;
  }
  m_compressed = compressed.get();
  m_stream = std::move(compressed);
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

std::string tqWriteImage::Error() const {
  if (m_disk && !m_disk->Failure().empty()) return m_path + ": " + m_disk->Failure() + "; the write was stopped";
  if (m_compressed && m_compressed->Failed())
    return m_path + ": " + m_compressed->ErrorText() + " (" + CompressionName(m_kind) + "); the write was stopped";
  if (m_plain && m_plain->Errno() != 0)
    return m_path + ": cannot be read: " + std::strerror(m_plain->Errno()) + "; the write was stopped";
  return {};
}

}  // namespace vel
