#include "drives/linux/LinuxBlockDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vel {
namespace {

constexpr std::int32_t kFileSectorSize = 512;
constexpr std::size_t kDirectAlignment = 4096;  // satisfies every logical block size up to 4 KiB

class tqLinuxBlockDevice : public tqBlockDevice {
public:
  tqLinuxBlockDevice(std::string path, int fd, int flags, std::int64_t size, std::int32_t sectorSize, dev_t device)
      : m_path(std::move(path)), m_fd(fd), m_flags(flags), m_size(size), m_sectorSize(sectorSize), m_device(device) {}
  std::int64_t Size() const override { return m_size; }
  std::int32_t LogicalSectorSize() const override { return m_sectorSize; }
  std::size_t BufferAlignment() const override { return kDirectAlignment; }
  bool ReadAt(std::int64_t offset, void* data, std::size_t size) override {
    return Transfer(offset, data, size, false);
  }
  bool WriteAt(std::int64_t offset, const void* data, std::size_t size) override {
    return Transfer(offset, const_cast<void*>(data), size, true);
  }
  bool Flush() override { return ::fsync(m_fd) == 0; }
  ~tqLinuxBlockDevice() override;
  void DropCache() override;
  std::string RereadPartitions() override;
  bool Gone() const override { return m_gone; }

private:
  bool Transfer(std::int64_t offset, void* data, std::size_t size, bool write);
  bool DropDirect(int failedFd);
  void CheckGone(int error);

  std::string m_path;
  // Transfers run on several threads at once: the descriptor changes only when
  // unbuffered access is dropped, and the old one stays open until the end.
  std::atomic<int> m_fd;
  std::atomic<int> m_flags;
  std::mutex m_dropping;
  std::vector<int> m_retired;
  std::int64_t m_size;
  std::int32_t m_sectorSize;
  dev_t m_device;  // 0 for a regular file
  std::atomic<bool> m_gone = false;
};

tqLinuxBlockDevice::~tqLinuxBlockDevice() {
  ::close(m_fd);
  for (int fd : m_retired) ::close(fd);
}

// An unplugged disk answers ENODEV or ENXIO, or EIO once its node is gone (udev
// removes it; a new device may take its name with another number).
void tqLinuxBlockDevice::CheckGone(int error) {
  if (m_device == 0) return;
  struct stat st {};
  m_gone = error == ENODEV || error == ENXIO || error == ENOMEDIUM ||
           (error == EIO && (::stat(m_path.c_str(), &st) != 0 || st.st_rdev != m_device));
}

// Some drivers accept O_DIRECT at open and refuse the transfers: go on buffered.
bool tqLinuxBlockDevice::DropDirect(int failedFd) {
  const std::lock_guard lock(m_dropping);
  if (m_fd != failedFd) return true;  // another transfer dropped it meanwhile
  if (!(m_flags & O_DIRECT)) return false;
  // The exclusive hold stays with the old descriptor, which stays open.
  const int fd = ::open(m_path.c_str(), (m_flags & ~(O_DIRECT | O_EXCL)) | O_CLOEXEC);
  if (fd < 0) return false;
  m_retired.push_back(m_fd);
  m_fd = fd;
  m_flags = m_flags & ~O_DIRECT;
  return true;
}

// Unbuffered transfers never touch the page cache. Buffered ones (O_DIRECT
// refused, as tmpfs does) drop the cached pages, and a block device its buffers.
void tqLinuxBlockDevice::DropCache() {
  if (m_flags & O_DIRECT) return;
  ::fdatasync(m_fd);
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
  if (m_device != 0) ::ioctl(m_fd, BLKFLSBUF, 0);
}

std::string tqLinuxBlockDevice::RereadPartitions() {
  if (m_device == 0 || !(m_flags & (O_RDWR | O_WRONLY))) return {};
  if (::ioctl(m_fd, BLKRRPART, 0) == 0) return {};
  // A partition, or a device without partitions (a loop device without
  // partition scanning), has no table to read again.
  if (errno == EINVAL || errno == ENOTTY) return {};
  // A normal user's descriptor from the disk service may not ask; udev reads
  // the table again when the writer closes the device.
  if (errno == EACCES || errno == EPERM) return {};
  if (errno == EBUSY)
    return "the kernel still shows the old partitions of " + m_path +
           ": one of them is in use; unplug the drive and plug it in again to see the new ones";
  return "the kernel could not read the new partition table of " + m_path + ": " + std::strerror(errno);
}

bool tqLinuxBlockDevice::Transfer(std::int64_t offset, void* data, std::size_t size, bool write) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const off_t at = off_t(offset + std::int64_t(done));
    const int fd = m_fd;
    const ssize_t n = write ? ::pwrite(fd, p + done, size - done, at) : ::pread(fd, p + done, size - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && DropDirect(fd)) continue;
    if (n < 0) CheckGone(errno);
    if (n <= 0) return false;  // an error, or the end of the device
    done += std::size_t(n);
  }
  return true;
}

// A block device opened for writing is held exclusively (O_EXCL) for as long as
// it is open: nothing mounts it or opens it exclusively meanwhile, and one in
// use already is refused with EBUSY.
int OpenWithFallbacks(const std::string& path, TDeviceAccess wanted, bool blockDevice, int& flags) {
  for (int access : {O_RDWR, O_RDONLY}) {
    if (access == O_RDWR && wanted == TDeviceAccess::ReadOnly) continue;
    const int exclusive = access == O_RDWR && blockDevice ? O_EXCL : 0;
    for (int direct : {O_DIRECT, 0}) {
      flags = access | direct | exclusive;
      const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
      if (fd >= 0) return fd;
      if (errno == EINVAL && direct) continue;  // the file system refuses unbuffered access
      if (errno != EROFS && errno != EACCES && errno != EPERM) return -1;
      break;
    }
  }
  return -1;
}

// The device over an open descriptor, which it owns from here on.
tqOpenedDevice DeviceOver(const std::string& path, int fd, int flags, const struct stat& st) {
  std::int64_t size = st.st_size;
  std::int32_t sectorSize = kFileSectorSize;
  if (S_ISBLK(st.st_mode)) {
    std::uint64_t bytes = 0;
    int logical = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(fd, BLKSSZGET, &logical) != 0 || logical <= 0) {
      const int error = errno ? errno : EIO;
      ::close(fd);
      return {nullptr, error, {}};
    }
    size = std::int64_t(bytes);
    sectorSize = logical;
  }
  return {std::make_unique<tqLinuxBlockDevice>(path, fd, flags, size, sectorSize, S_ISBLK(st.st_mode) ? st.st_rdev : 0),
          0,
          {}};
}

}  // namespace

tqOpenedDevice OpenLinuxBlockDevice(const std::string& path, bool allowRegularFile, TDeviceAccess access) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {nullptr, errno, {}};
  if (!S_ISBLK(st.st_mode) && !(allowRegularFile && S_ISREG(st.st_mode))) return {nullptr, ENOTBLK, {}};
  int flags = 0;
  const int fd = OpenWithFallbacks(path, access, S_ISBLK(st.st_mode), flags);
  if (fd < 0) return {nullptr, errno, {}};
  return DeviceOver(path, fd, flags, st);
}

tqOpenedDevice AdoptLinuxBlockDevice(const std::string& path, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) {
    const int error = errno ? errno : ENOTBLK;
    ::close(fd);
    return {nullptr, error, {}};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  return DeviceOver(path, fd, flags < 0 ? O_RDONLY : (flags & (O_ACCMODE | O_DIRECT)), st);
}

}  // namespace vel
