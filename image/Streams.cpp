#include "image/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vel {
namespace {

// Bytes asked of the kernel in one call: few calls, and a cancel still heard soon.
constexpr std::uint64_t kKernelStep = 1 << 24;
// A pipe this large takes a run of data in one splice and wakes its reader less often.
constexpr int kPipeBytes = 1 << 20;

// File systems whose copy_file_range shares the source's extents (a reflink)
// instead of copying bytes. Into any other file a read/write loop is faster: on
// ext4 a loop of 256 KiB took 0.46 s for 2 GiB where copy_file_range took 0.53 s
// from a page-aligned offset and 0.79 s from a CD's 2 KiB-aligned one, whatever
// the call size; on tmpfs the kernel will not copy from another file system.
constexpr long kBtrfsMagic = 0x9123683E;
constexpr long kXfsMagic = 0x58465342;

bool SharesExtents(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  return long(fs.f_type) == kBtrfsMagic || long(fs.f_type) == kXfsMagic;
}

// The errors that say "not this way" rather than "the write failed".
bool NotSupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == EBADF ||
         error == ETXTBSY;
}

}  // namespace

std::int64_t velOutputStream::CopyFrom(int, std::int64_t, std::uint64_t) { return 0; }

bool velOutputStream::Skip(std::uint64_t size) {
  static const std::vector<std::uint8_t> kZeros(std::size_t(1) << 16, 0);
  while (size > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(size, kZeros.size()));
    if (!Write(kZeros.data(), n)) return false;
    size -= n;
  }
  return true;
}

bool velFdStream::Skip(std::uint64_t size) {
  if (size == 0) return true;
  Mode();
  if (!m_regular || size > std::uint64_t(INT64_MAX)) return velOutputStream::Skip(size);
  const off_t end = ::lseek(m_fd, off_t(size), SEEK_CUR);
  // ftruncate sets the size, so a hole at the file's end is kept as well.
  if (end < 0 || ::ftruncate(m_fd, end) != 0) {
    m_errno = errno;
    return false;
  }
  return true;
}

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

velFdStream::KernelCopy velFdStream::Mode() {
  if (m_copy != KernelCopy::Unknown) return m_copy;
  struct stat st {};
  m_copy = KernelCopy::None;
  if (::fstat(m_fd, &st) != 0) return m_copy;
  m_regular = S_ISREG(st.st_mode);
  if (m_regular && SharesExtents(m_fd)) {
    m_copy = KernelCopy::File;
    m_device = st.st_dev;
    m_block = st.st_blksize > 0 ? std::int64_t(st.st_blksize) : 4096;
  }
  if (S_ISFIFO(st.st_mode)) {
    m_copy = KernelCopy::Pipe;
    if (::fcntl(m_fd, F_GETPIPE_SZ) < kPipeBytes) ::fcntl(m_fd, F_SETPIPE_SZ, kPipeBytes);
  }
  return m_copy;
}

std::int64_t velFdStream::CopyFrom(int fd, std::int64_t offset, std::uint64_t size) {
  const KernelCopy mode = Mode();
  if (mode == KernelCopy::None || offset < 0) return 0;
  if (mode == KernelCopy::File && !Shares(fd, offset)) return 0;
  loff_t from = offset;
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t step = std::size_t(std::min(size - done, kKernelStep));
    const ssize_t n = mode == KernelCopy::File ? ::copy_file_range(fd, &from, m_fd, nullptr, step, 0)
                                               : ::splice(fd, &from, m_fd, nullptr, step, SPLICE_F_MORE);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (NotSupported(errno)) {
        m_copy = KernelCopy::None;
        return std::int64_t(done);
      }
      m_errno = errno;
      return -1;
    }
    if (n == 0) break;  // the end of the file
    done += std::uint64_t(n);
  }
  return std::int64_t(done);
}

bool velFdStream::Shares(int fd, std::int64_t offset) {
  // Extents are shared only within one file system and in whole blocks at both ends;
  // anything else the kernel copies byte by byte, slower than Write.
  if (m_sourceFd != fd) {
    struct stat st {};
    m_sourceFd = fd;
    m_sameDevice = ::fstat(fd, &st) == 0 && st.st_dev == m_device;
  }
  if (!m_sameDevice || offset % m_block != 0) return false;
  const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
  return at >= 0 && at % m_block == 0;
}

}  // namespace vel
