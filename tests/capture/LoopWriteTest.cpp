// Writes to a loop device through the Linux drive layer: the read-back goes to
// the medium (a sector changed behind the writer's back is found), compressed
// images land byte for byte, and a stopped or cut-short write leaves the first
// MiB zero. Needs root and losetup; skipped where the machine lacks them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "capture/CaptureEngine.h"
#include "capture/WriteImage.h"
#include "drives/DriveFactory.h"
#include "drives/linux/LinuxDrives.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

constexpr std::int64_t kDeviceBytes = 8 * 1024 * 1024;

struct Listener : tqTransferListener {
  tqCaptureEngine* engine = nullptr;
  std::int64_t cancelAtPosition = -1;
  std::int64_t position = 0, maximum = 0, lastWriteMaximum = 0;
  std::vector<std::string> log, stages;
  void ProgressChanged(std::int64_t p, std::int64_t m) override {
    position = p;
    maximum = m;
    if (stages.empty()) lastWriteMaximum = m;
  }
  void ProcessMessages() override {
    if (cancelAtPosition >= 0 && position >= cancelAtPosition) {
      cancelAtPosition = -1;
      engine->Cancel();
    }
  }
  void LogLineAdded(const std::string& line) override { log.push_back(line); }
  void StageChanged(const std::string& caption) override { stages.push_back(caption); }
};

class LoopWrite : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for losetup";
    const std::string losetup = test::SystemTool("losetup");
    if (losetup.empty()) GTEST_SKIP() << "needs losetup (package mount)";
    // A FAT volume holding a file of random bytes, made by the real tools.
    ASSERT_TRUE(test::Run("mkfs.fat -C -n LOOPWRITE " + Quote(plain) + " 6144 >/dev/null"));
    ASSERT_TRUE(test::Run("(head -c 3000000 /dev/urandom > " + Quote(dir / "random.bin") + ")"));
    ASSERT_TRUE(test::Run("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(plain) + " " + Quote(dir / "random.bin") + " ::/"));
    test::WriteBytes(dir / "backing.img", std::vector<std::uint8_t>(kDeviceBytes, 0xEE));
    int code = -1;
    device = test::TrimEnd(test::Capture(Quote(losetup) + " --find --show " + Quote(dir / "backing.img"), &code));
    if (code != 0 || device.empty()) GTEST_SKIP() << "the machine gives no loop device";
    detach = Quote(losetup) + " -d " + Quote(device);
    listener.engine = &engine;
  }
  void TearDown() override {
    if (!detach.empty()) test::Capture(detach);
  }

  // Writes image to the loop device as the front ends do.
  bool Write(const std::string& image) {
    tqJobCheck check;
    source = WriteSourceOf(image, check);
    EXPECT_TRUE(check.Ok()) << check.Text;
    tqWriteImage in;
    std::string error;
    if (!in.Open(image, source, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    engine.WriteOptions.ImageError = [&in] { return in.Error(); };
    return engine.WriteDrive(device, in.Stream());
  }
  std::vector<std::uint8_t> DeviceBytes() {
    ::sync();
    return test::ReadBytes(device);
  }
  std::vector<std::uint8_t> Expected() {
    std::vector<std::uint8_t> bytes = test::ReadBytes(plain);
    bytes.resize(kDeviceBytes, 0);
    return bytes;
  }
  static bool FirstMiBIsZero(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= std::size_t(kWriteHeadBytes) &&
           std::all_of(bytes.begin(), bytes.begin() + kWriteHeadBytes, [](std::uint8_t b) { return b == 0; });
  }

  test::TempDir dir;
  const std::string plain = dir / "volume.img";
  std::string device, detach;
  tqWriteSource source;
  Listener listener;
  tqCaptureEngine engine{listener, [](const std::string& d, bool ask) {
                           return CreateDirectDisk(d, ask, LinuxDriveSystem(MachinePaths(), false));
                         }};
};

// The read-back is not served from what the writer left in the cache: a sector
// rewritten through another descriptor between write and verify is named.
TEST_F(LoopWrite, TheReadBackFindsASectorChangedBehindTheWriter) {
  ASSERT_TRUE(Write(plain));
  EXPECT_EQ(DeviceBytes(), Expected());
  EXPECT_EQ(listener.stages, (std::vector<std::string>{"Verifying..."}));
  EXPECT_TRUE(engine.WriteResult.Verified);
  EXPECT_NE(engine.OutcomeText.find("Verified"), std::string::npos) << engine.OutcomeText;

  constexpr std::int64_t kFlipped = 5000;
  engine.WriteOptions.BeforeVerify = [this] {
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint8_t sector[512];
    ASSERT_EQ(::pread(fd, sector, sizeof sector, kFlipped * 512), 512);
    sector[100] ^= 0x01;
    ASSERT_EQ(::pwrite(fd, sector, sizeof sector, kFlipped * 512), 512);
    ::fsync(fd);
    ::close(fd);
  };
  listener.log.clear();
  ASSERT_TRUE(Write(plain));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"Sector 5000 - differs from the image."}));
  EXPECT_EQ(engine.WriteResult.Mismatches, (std::vector<tqSectorRun>{{kFlipped, 1}}));
  EXPECT_EQ(engine.OutcomeText, "Writing complete.\r\n1 Errors encountered.");
}

TEST_F(LoopWrite, CompressedImagesAreWrittenByteForByte) {
  const std::int64_t plainBytes = std::int64_t(test::ReadBytes(plain).size());
  const struct {
    const char* name;
    const char* command;
    bool sizeRecorded;
  } cases[] = {{"gzip", "gzip -c", false}, {"xz", "xz -T1 -c", true}, {"zstd", "zstd -q -c", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string packed = dir / (std::string("volume.img.") + c.name);
    ASSERT_TRUE(test::Run("(" + std::string(c.command) + " " + Quote(plain) + " > " + Quote(packed) + ")"));
    test::WriteBytes(device, std::vector<std::uint8_t>(kDeviceBytes, 0xEE));
    listener.stages.clear();
    ASSERT_TRUE(Write(packed));
    EXPECT_EQ(source.Bytes, c.sizeRecorded ? plainBytes : -1);  // what the fits check saw
    EXPECT_EQ(engine.WriteResult.ImageBytes, plainBytes);
    EXPECT_EQ(listener.lastWriteMaximum, kDeviceBytes / 512);  // progress over the unpacked data
    EXPECT_TRUE(engine.WriteResult.Verified) << engine.OutcomeText;
    EXPECT_EQ(DeviceBytes(), Expected());
  }
}

// A cut-short image and a stopped write leave no boot sector that looks good.
TEST_F(LoopWrite, ACutShortOrStoppedWriteLeavesTheFirstMiBZero) {
  const std::string packed = dir / "volume.img.xz";
  ASSERT_TRUE(test::Run("(xz -T1 -0 -c " + Quote(plain) + " | head -c 2200000 > " + Quote(packed) + ")"));
  EXPECT_TRUE(Write(packed));
  ASSERT_EQ(listener.log.size(), 1u);
  EXPECT_NE(listener.log[0].find(packed + ": The compressed image ends before its data does"), std::string::npos)
      << listener.log[0];
  EXPECT_TRUE(engine.WriteResult.ImageFailed);
  EXPECT_TRUE(listener.stages.empty());
  EXPECT_TRUE(FirstMiBIsZero(DeviceBytes()));

  test::WriteBytes(device, std::vector<std::uint8_t>(kDeviceBytes, 0xEE));
  listener.cancelAtPosition = 6000;
  EXPECT_FALSE(Write(plain));
  EXPECT_TRUE(engine.Aborted);
  const std::vector<std::uint8_t> bytes = DeviceBytes();
  EXPECT_TRUE(FirstMiBIsZero(bytes));
  EXPECT_EQ(bytes.back(), 0xEE);  // the end was never reached
}

}  // namespace
}  // namespace vel
