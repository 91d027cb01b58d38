// The real device path: loop devices over temporary files, and a device-mapper
// volume with an unreadable stretch. Needs root, losetup and dmsetup; skipped
// where the machine does not offer them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capture/CaptureEngine.h"
#include "drives/DriveFactory.h"
#include "drives/linux/LinuxDrives.h"
#include "tests/drives/LoopDevice.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::LoopDevice;
using test::Quote;

class RealDevices : public ::testing::Test {
protected:
  // A skip in SetUp returns at once and keeps the test body from running, so the bodies can rely
  // on root and losetup being there.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for losetup";
    if (LoopDevice::Losetup().empty()) GTEST_SKIP() << "losetup is not available";
  }
  test::TempDir dir;
};

// Collects the engine's messages so that a test can compare them afterwards.
struct Quiet : tqTransferListener {
  std::vector<std::string> log, outcomes;
  void LogLineAdded(const std::string& line) override { log.push_back(line); }
  void ShowOutcome(const std::string& text) override { outcomes.push_back(text); }
};

TEST_F(RealDevices, CaptureAndWriteALoopDevice) {
  LoopDevice loop(dir / "backing.img", 2000);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be set up";
  const tqDriveSystem system = LinuxDriveSystem({}, false);
  Quiet listener;
  tqCaptureEngine engine(listener, [&](const std::string& d, bool ask) { return CreateDirectDisk(d, ask, system); });
  velMemoryStream image;
  ASSERT_TRUE(engine.CaptureDrive(loop.Device(), image, true));
  EXPECT_EQ(image.Bytes, test::ReadBytes(dir / "backing.img"));
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Capturing completed successfully."}));

  // The write holds the device exclusively to its end: nothing else opens it
  // exclusively (a mount would) while the write runs.
  std::vector<std::uint8_t> shorter(1500 * 512, 0x6B);
  tqMemoryInputStream source(shorter);
  int othersOpen = 0, othersError = 0;
  engine.WriteOptions.BeforeVerify = [&] {
    const int fd = ::open(loop.Device().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    othersOpen = fd;
    othersError = errno;
    if (fd >= 0) ::close(fd);
  };
  ASSERT_TRUE(engine.WriteDrive(loop.Device(), source));
  EXPECT_LT(othersOpen, 0);
  EXPECT_EQ(othersError, EBUSY);
  shorter.resize(2000 * 512, 0);
  EXPECT_EQ(test::ReadBytes(dir / "backing.img"), shorter);
  // A loop device without partition scanning has no table to read again: no note.
  EXPECT_EQ(engine.WriteResult.PartitionTable, "");
  EXPECT_EQ(listener.outcomes.back(),
            "Writing completed successfully.\r\nVerified: the drive reads back the same as the image.");
}

// Requests the kernel has completed reading from a block device (its sysfs stat).
std::int64_t ReadsOf(const std::string& device) {
  // The part after the last slash names the folder, so /dev/loop3 leads to /sys/block/loop3/stat.
  // The first number there is the count of completed reads; the result stays -1 if the file cannot
  // be opened.
  std::ifstream in("/sys/block/" + device.substr(device.rfind('/') + 1) + "/stat");
  std::int64_t reads = -1;
  in >> reads;
  return reads;
}

// A capture onto a device node replaced the node with a regular file (a
// disk-to-disk copy silently became a file) after reading the whole source.
TEST_F(RealDevices, ADeviceNodeAsCaptureTargetStaysADeviceAndNothingIsRead) {
  LoopDevice source(dir / "source.img", 200);
  LoopDevice other(dir / "other.img", 200);
  if (source.Device().empty() || other.Device().empty()) GTEST_SKIP() << "no loop devices could be set up";
  // The target's node lives in the temporary folder, so even a faulty capture touches nothing in /dev.
  struct stat st {};
  ASSERT_EQ(::stat(other.Device().c_str(), &st), 0);
  const std::string node = dir / "target-node";
  // The new node carries the same device number as the loop device, so it reaches the same data
  // under another name. Some containers forbid mknod even to root, hence the skip.
  if (::mknod(node.c_str(), S_IFBLK | 0600, st.st_rdev) != 0) GTEST_SKIP() << "mknod is not allowed here";
  const auto otherBytes = test::ReadBytes(dir / "other.img");
  // Taken just before the run, so reads made while the device was being attached are not counted.
  const std::int64_t readsBefore = ReadsOf(source.Device());
  int code = -1;
  // With --overwrite given, the refusal cannot be put down to the target already existing.
  // Messages go to a file so they can be searched afterwards.
  test::Capture(Quote(VELLICOR_CLI) + " capture " + Quote(source.Device()) + " " + Quote(node) + " --overwrite 2>" +
                    Quote(dir / "err.txt"),
                &code);
  EXPECT_EQ(code, 3);
  const auto err = test::ReadBytes(dir / "err.txt");
  EXPECT_NE(std::string(err.begin(), err.end()).find("is a device, not an image file; to copy onto a drive use write"),
            std::string::npos);
  // lstat does not follow links, so a link or a regular file put in the node's place would be
  // noticed.
  ASSERT_EQ(::lstat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISBLK(st.st_mode));
  EXPECT_EQ(ReadsOf(source.Device()), readsBefore);
  EXPECT_EQ(test::ReadBytes(dir / "other.img"), otherBytes);
  // No half-written output may be left in the folder either.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().string().find(".partial-"), std::string::npos) << e.path();
}

TEST_F(RealDevices, WriteRefusesADeviceHeldByAnotherUser) {
  LoopDevice loop(dir / "backing.img", 100);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be set up";
  const auto before = test::ReadBytes(dir / "backing.img");
  test::WriteBytes(dir / "image.img", std::vector<std::uint8_t>(512, 0x11));
  // On a block device O_EXCL without O_CREAT claims it exclusively, and another exclusive open
  // then fails as busy. O_CLOEXEC keeps the child process from inheriting the claim.
  const int held = ::open(loop.Device().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);  // as a mount would
  ASSERT_GE(held, 0);
  int code = -1;
  test::Capture(Quote(VELLICOR_CLI) + " write " + Quote(dir / "image.img") + " " + Quote(loop.Device()) + " --yes 2>" +
                    Quote(dir / "err.txt"),
                &code);
  ::close(held);
  EXPECT_EQ(code, 3);
  const auto err = test::ReadBytes(dir / "err.txt");
  EXPECT_NE(std::string(err.begin(), err.end()).find("it is in use"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(dir / "backing.img"), before);
}

TEST_F(RealDevices, UnreadableSectorsOfADeviceMapperVolume) {
  int code = -1;
  test::Capture("dmsetup version >/dev/null 2>&1", &code);
  if (code != 0) GTEST_SKIP() << "dmsetup is not available";
  LoopDevice loop(dir / "backing.img", 1000);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be set up";
  // The process id keeps test runs at the same time from using the same volume name.
  const std::string name = "vellicor-test-" + std::to_string(::getpid());
  // Sectors 300-302 fail; the rest maps the loop device.
  const std::string table =
      "0 300 linear " + loop.Device() + " 0\n300 3 error\n303 697 linear " + loop.Device() + " 303\n";
  test::WriteText(dir / "table", table);
  test::Capture("dmsetup create " + name + " " + Quote(dir / "table") + " 2>/dev/null", &code);
  if (code != 0) GTEST_SKIP() << "the device mapper refused the table";
  const std::string device = "/dev/mapper/" + name;
  int cliCode = -1;
  const std::string out = test::Capture(Quote(VELLICOR_CLI) + " capture " + Quote(device) + " " +
                                            Quote(dir / "copy.img") + " --json --quiet 2>" + Quote(dir / "err.txt"),
                                        &cliCode);
  // Removed before any check and before the loop device is detached, because the volume keeps that
  // device in use.
  test::Capture("dmsetup remove " + name + " 2>/dev/null");
  // A capture that finishes with bad sectors exits with 1, apart from the 3 given for refusals.
  EXPECT_EQ(cliCode, 1);
  test::WriteText(dir / "out.json", out);
  // Standard output holds only the JSON, as messages went to err.txt, so a separate parser can
  // confirm both its syntax and the sector list.
  EXPECT_EQ(test::Capture("python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[\"bad_sectors\"])' " +
                          Quote(dir / "out.json")),
            "[300, 301, 302]\n")
      << out;
  std::vector<std::uint8_t> expected = test::ReadBytes(dir / "backing.img");
  // The three unreadable sectors, 1536 bytes from offset 153600, come out as zeros and what
  // follows stays in place.
  std::fill_n(expected.begin() + 300 * 512, 3 * 512, 0);
  EXPECT_EQ(test::ReadBytes(dir / "copy.img"), expected);
}

}  // namespace
}  // namespace vel
