// The source of a capture is never its target: an image or a map that is, or
// lies on, the drive being captured is refused before the drive is read, with
// a message naming the conflict, and the files stay as they were. Loop devices
// need root and losetup; the mounted cases mkfs.ext4 and a kernel that mounts ext4.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/drives/LoopDevice.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
namespace fs = std::filesystem;

struct Result {
  int code;
  std::string err;
};

Result Cli(const test::TempDir& dir, const std::string& args) {
  int code = -1;
  test::Capture(Quote(VELLICOR_CLI) + " " + args + " 2>" + Quote(dir / "err.txt") + " >/dev/null", &code);
  const auto bytes = test::ReadBytes(dir / "err.txt");
  return {code, std::string(bytes.begin(), bytes.end())};
}

// Without root: a file standing in for a drive, and a map that is the image.
TEST(SourceNeverTarget, TheDriveTheImageAndTheMapAreThreeFiles) {
  test::TempDir dir;
  const std::string drive = dir / "drive.bin", image = dir / "m3.img";
  test::WriteBytes(drive, std::vector<std::uint8_t>(64 * 512, 0x5A));
  test::WriteBytes(image, std::vector<std::uint8_t>(64 * 512, 0x33));
  const struct {
    const char* name;
    std::string args;
    std::string says;
  } cases[] = {
      {"map is the image", Quote(drive) + " " + Quote(image) + " --file --map " + Quote(image),
       "the map " + image + " is the image file " + image},
      {"map is the drive", Quote(drive) + " " + Quote(dir / "new.img") + " --file --map " + Quote(drive),
       "cannot write the map to the device being captured: " + drive + " is " + drive + " itself"},
      {"image is the drive", Quote(drive) + " " + Quote(drive) + " --file --overwrite --map " + Quote(dir / "a.map"),
       "cannot write the image to the device being captured: " + drive + " is " + drive + " itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Cli(dir, "capture " + c.args);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::ReadBytes(drive), std::vector<std::uint8_t>(64 * 512, 0x5A));
  EXPECT_EQ(test::ReadBytes(image), std::vector<std::uint8_t>(64 * 512, 0x33));
  EXPECT_FALSE(fs::exists(dir / "new.img") || fs::exists(dir / "a.map"));
}

class SourceOnLoop : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for losetup";
    if (test::LoopDevice::Losetup().empty()) GTEST_SKIP() << "losetup is not available";
  }
  test::TempDir dir;
};

// The file behind a loop device, read-write or read-only, is never the image,
// the map, or an image written onto that device.
TEST_F(SourceOnLoop, TheFileBehindTheLoopDevice) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only loop" : "read-write loop");
    const std::string backing = dir / (readOnly ? "ro.img" : "pf.img");
    test::LoopDevice loop(backing, 2048, readOnly);
    if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be set up";
    const auto before = test::ReadBytes(backing);
    const std::string behind = backing + " is the file behind " + loop.Device();
    const struct {
      const char* name;
      std::string args;
    } cases[] = {
        {"image", "capture " + Quote(loop.Device()) + " " + Quote(backing) + " --overwrite"},
        {"image with a map",
         "capture " + Quote(loop.Device()) + " " + Quote(backing) + " --overwrite --map " + Quote(dir / "pf.map")},
        {"map", "capture " + Quote(loop.Device()) + " " + Quote(dir / "x.img") + " --map " + Quote(backing)},
        {"written onto it", "write " + Quote(backing) + " " + Quote(loop.Device()) + " --yes --no-udisks"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const Result r = Cli(dir, c.args);
      EXPECT_EQ(r.code, 3) << r.err;
      EXPECT_NE(r.err.find(behind), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::ReadBytes(backing), before);
    EXPECT_FALSE(fs::exists(dir / "x.img") || fs::exists(dir / "pf.map"));
  }
}

// A file system mounted from the drive holds neither the image nor the map.
TEST_F(SourceOnLoop, AFileSystemMountedFromTheDrive) {
  test::AddSystemToolFolders();
  if (test::SystemTool("mkfs.ext4").empty()) GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) missing";
  test::LoopDevice loop(dir / "fs.img", 16384);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be set up";
  const std::string mount = dir / "mnt";
  fs::create_directory(mount);
  if (!test::Run("mkfs.ext4 -q -F " + Quote(loop.Device()) + " >/dev/null 2>&1 && mount " + Quote(loop.Device()) + " " +
                 Quote(mount) + " 2>/dev/null"))
    GTEST_SKIP() << "the kernel does not mount ext4 here";
  const std::string where = " is on " + loop.Device() + ", mounted on " + mount;
  const struct {
    const char* name;
    std::string args, says;
  } cases[] = {
      {"image", Quote(mount + "/copy.img"),
       "cannot write the image to the device being captured: " + mount + "/copy.img" + where},
      {"image in a new folder", Quote(mount + "/new/copy.img"), mount + "/new/copy.img" + where},
      {"map", Quote(dir / "copy.img") + " --map " + Quote(mount + "/copy.map"),
       "cannot write the map to the device being captured: " + mount + "/copy.map" + where},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Cli(dir, "capture " + Quote(loop.Device()) + " " + c.args);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(mount + "/copy.img") || fs::exists(mount + "/copy.map") || fs::exists(dir / "copy.img"));
  test::Run("umount " + Quote(mount));
}

}  // namespace
}  // namespace vel
