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

// How data is best written into a file on each file system, chosen by measuring
// 2 GiB copied from a file in the page cache (seconds, the median of paired runs):
//
//                       copy_file_range   read/write   read/write of 256 KiB
//                       16 MiB calls      256 KiB      with 64 MiB reserved ahead
//   ext4                0.53, 0.79 (*)    0.46         0.37
//   tmpfs               not across FSes   0.85         0.89
//   XFS (same volume)   0.003, 0.50 (*)   0.18-0.21    0.21
//   btrfs (same volume) 0.004, 1.24 (*)   0.22-0.55    0.23
//
// (*) from a 2 KiB-aligned offset, as a CD's sectors lie: the kernel then copies
// byte by byte instead of sharing extents. A 1 MiB read/write buffer falls out of
// the processor's cache and took twice as long as 256 KiB everywhere.
struct Placement {
  bool sharesExtents = false;  // copy_file_range within the volume at whole blocks
  bool reservesAhead = false;  // fallocate ahead of the writes of a large file
};

constexpr long kBtrfsMagic = 0x9123683E;
constexpr long kXfsMagic = 0x58465342;
constexpr long kExt4Magic = 0xEF53;  // ext2 and ext3 too, which refuse fallocate

Placement PlacementOf(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return {};
  const long type = long(fs.f_type);
  return {type == kBtrfsMagic || type == kXfsMagic, type == kExt4Magic};
}

// A file reserves space ahead of its writes from this size, this much at a time.
constexpr std::uint64_t kReserveMinimum = 1 << 20;
constexpr std::uint64_t kReserveStep = 1 << 26;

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
  if (m_position < m_reserved) {
    // A hole where space was reserved gives that space back (within the size only).
    const std::uint64_t until = std::min(m_reserved, std::uint64_t(end));
    ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(m_position), off_t(until - m_position));
  }
  m_position = std::uint64_t(end);
  return true;
}

void velFdStream::Expect(std::uint64_t size) { m_expected = size >= kReserveMinimum ? size : 0; }

void velFdStream::ReserveFor(std::size_t size) {
  if (m_reserved == 0) {
    Mode();
    const off_t at = m_reservesAhead ? ::lseek(m_fd, 0, SEEK_CUR) : -1;
    if (at < 0) {
      m_expected = 0;
      return;
    }
    m_position = std::uint64_t(at);
    m_reserved = m_position;
  }
  if (m_position + size <= m_reserved) return;
  // From the data on: what a hole passed over stays a hole.
  const std::uint64_t from = std::max(m_reserved, m_position);
  const std::uint64_t until = std::min(m_expected, m_position + size + kReserveStep);
  // Only a help: a volume that cannot (ext2) or will not (full) is written all the same.
  if (until <= from || ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(until - from)) != 0) {
    m_expected = 0;
    return;
  }
  m_reserved = until;
}

void velFdStream::EndReserve() {
  // Space reserved past the end the data reached (a copy cut short) is given back:
  // setting the size it has frees the blocks beyond it.
  struct stat st {};
  if (m_reserved > m_position && ::fstat(m_fd, &st) == 0) ::ftruncate(m_fd, st.st_size);
  m_expected = m_reserved = 0;
}

bool velFdStream::Write(const void* data, std::size_t size) {
  // Once space is reserved, the position is followed to the end: holes and the
  // end give back only what lies past the data.
  if (m_expected > 0) ReserveFor(size);
  if (m_reserved > 0) m_position += size;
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
  if (m_regular) {
    const Placement placement = PlacementOf(m_fd);
    if (placement.sharesExtents) m_copy = KernelCopy::File;
    m_reservesAhead = placement.reservesAhead;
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
