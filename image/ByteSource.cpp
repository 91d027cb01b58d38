#include "image/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vel {
namespace {

class velFileSource final : public velByteSource {
public:
  velFileSource(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}
  ~velFileSource() override { ::close(m_fd); }
  velFileSource(const velFileSource&) = delete;
  velFileSource& operator=(const velFileSource&) = delete;

  std::int64_t Size() const override { return m_size; }
  int Fd() const override { return m_fd; }

  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    // An empty read may come with no buffer at all (an empty vector's data()).
    if (size == 0) return offset < 0 ? -1 : 0;
    auto* p = static_cast<char*>(buffer);
    if (offset < 0) {
      std::memset(p, 0, size);
      return -1;
    }
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(m_fd, p + done, size - done, offset + std::int64_t(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        std::memset(p, 0, size);
        return -1;
      }
      if (n == 0) break;
      done += std::size_t(n);
    }
    std::memset(p + done, 0, size - done);  // what lies past the end of the file reads as zeros
    return std::int64_t(done);
  }

private:
  int m_fd;
  std::int64_t m_size;
};

}  // namespace

std::string velByteSource::UnreadableReason(std::int64_t, std::int64_t) const { return {}; }

std::shared_ptr<velByteSource> OpenFileSource(const std::string& fileName, int* error) {
  // Without O_NONBLOCK a FIFO would wait for a writer; it is refused below.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    std::int64_t size = st.st_size;
    if (S_ISBLK(st.st_mode)) {
      const off_t end = ::lseek(fd, 0, SEEK_END);
      size = end < 0 ? 0 : std::int64_t(end);
    }
    return std::make_shared<velFileSource>(fd, size);
  }
  if (error) *error = fd < 0 ? errno : EINVAL;
  if (fd >= 0) ::close(fd);
  return nullptr;
}

}  // namespace vel
