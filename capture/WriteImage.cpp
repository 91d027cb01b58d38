/*
 * Opens the image file behind one input stream, so the caller reads plain and compressed data
 * alike. Open has to succeed before Stream is called, because until then there is no stream to
 * dereference. The owning pointer sees only the base type, so a raw pointer to the concrete reader
 * is kept beside it, and Error uses that to ask for the failure after reading.
 */
#include "capture/WriteImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vel {

tqWriteImage::~tqWriteImage() {
  // The stream goes first because it was built on the descriptor closed below.
  m_stream.reset();
  if (m_fd >= 0) ::close(m_fd);
}

bool tqWriteImage::Open(const std::string& path, const tqWriteSource& source, std::string& error) {
  m_path = path;
  m_kind = source.Compression;
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // If the seek fails, the descriptor stays in m_fd and the destructor closes it.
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
  if (m_compressed && m_compressed->Failed())
    return m_path + ": " + m_compressed->ErrorText() + " (" + CompressionName(m_kind) + "); the write was stopped";
  if (m_plain && m_plain->Errno() != 0)
    return m_path + ": cannot be read: " + std::strerror(m_plain->Errno()) + "; the write was stopped";
  return {};
}

}  // namespace vel
