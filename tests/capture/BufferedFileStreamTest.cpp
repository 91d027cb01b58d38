/*
 * Checks a write buffer over a file descriptor from both sides: once the device refuses data the
 * stream keeps failing, and through a pipe writes smaller and larger than the buffer arrive
 * complete and in order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "capture/BufferedFileStream.h"

namespace vel {
namespace {

// /dev/full refuses every write with ENOSPC, as a full file system would.
TEST(BufferedFileStream, AFullDeviceFailsTheFlushAndEveryLaterWrite) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  tqBufferedFileStream stream(fd, 4096);
  const std::vector<std::uint8_t> sector(512, 1);
  // Eight sectors of 512 bytes fill the 4096-byte buffer exactly, so the ninth write is the first
  // to reach the device.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(stream.Write(sector.data(), sector.size()));  // still buffered
  EXPECT_FALSE(stream.Write(sector.data(), sector.size()));  // the buffer is written out, and fails
  EXPECT_EQ(stream.Errno(), ENOSPC);
  EXPECT_FALSE(stream.Flush());
  EXPECT_FALSE(stream.Write(sector.data(), 1));
  ::close(fd);
}

TEST(BufferedFileStream, LargeAndSmallWritesArriveInOrder) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The 65 bytes written in all fit in the pipe, so no write blocks although reading starts only
  // afterwards.
  tqBufferedFileStream stream(fds[1], 16);
  std::vector<std::uint8_t> expected;
  for (std::size_t size : {5, 40, 3, 16, 1}) {
    std::vector<std::uint8_t> chunk(size, std::uint8_t(size));
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    ASSERT_TRUE(stream.Write(chunk.data(), chunk.size()));
  }
  ASSERT_TRUE(stream.Flush());
  ::close(fds[1]);
  // The spare byte lets surplus output show as a size mismatch.
  std::vector<std::uint8_t> got(expected.size() + 1);
  std::size_t n = 0;
  for (ssize_t r; (r = ::read(fds[0], got.data() + n, got.size() - n)) > 0;) n += std::size_t(r);
  ::close(fds[0]);
  got.resize(n);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace vel
