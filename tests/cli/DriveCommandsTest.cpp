#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
namespace fs = std::filesystem;

const std::string kCli = VELLICOR_CLI;

struct Result {
  int code;
  std::string out, err;
};

// Runs vellicor-cli with the kernel's views pointed into dir.
Result Cli(const test::TempDir& dir, const std::string& args) {
  const std::string env = "VELLICOR_SYSFS_ROOT=" + Quote(dir / "sys") + " VELLICOR_MOUNTS=" + Quote(dir / "mounts") +
                          " VELLICOR_UDEV_DATA=" + Quote(dir / "udev") + " VELLICOR_DEV_ROOT=/dev ";
  int code = -1;
  std::string out = test::Capture(env + Quote(kCli) + " " + args + " 2>" + Quote(dir / "err.txt"), &code);
  std::string err;
  if (fs::exists(dir / "err.txt")) {
    const auto bytes = test::ReadBytes(dir / "err.txt");
    err.assign(bytes.begin(), bytes.end());
  }
  return {code, out, err};
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 13 + i / 509);
  return bytes;
}

class DriveCommands : public ::testing::Test {
protected:
  void SetUp() override {
    test::WriteText(dir / "mounts", "proc /proc proc rw 0 0\n");
    test::WriteBytes(device, Pattern(300 * 512));
  }
  test::TempDir dir;
  const std::string device = dir / "disk.img";
};

TEST_F(DriveCommands, DrivesJsonListsTheSimulatedMachine) {
  for (auto [name, size, removable, sectorSize] : {std::tuple{"fd0", 2880, 0, 512},
                                                   {"sda", 1000000, 0, 512},
                                                   {"sdb", 2000000, 0, 4096},
                                                   {"sr0", 0, 1, 2048},
                                                   {"loop0", 100, 0, 512},
                                                   {"ram0", 100, 0, 512}}) {
    const std::string d = dir / "sys/block/" + name;
    fs::create_directories(d + "/queue");
    test::WriteText(d + "/size", std::to_string(size));
    test::WriteText(d + "/removable", std::to_string(removable));
    test::WriteText(d + "/queue/logical_block_size", std::to_string(sectorSize));
  }
  test::WriteText(dir / "sys/block/sda/dev", "8:0\n");
  fs::create_directories(dir / "udev");
  test::WriteText(dir / "udev/b8:0", "E:ID_BUS=ata\nE:ID_ATA_SATA=1\nE:ID_VENDOR=ATA\nE:ID_MODEL=Crucial_CT500MX500\n");
  const Result text = Cli(dir, "drives");
  EXPECT_EQ(text.out,
            "/dev/fd0       Floppy     1.40 MB\n"
            "/dev/sda       Hard Disk  Crucial CT500MX500 (SATA, 512 MB)\n"
            "/dev/sdb       Hard Disk  976.56 MB\n"
            "/dev/sr0       CD-ROM     no medium\n");
  const Result r = Cli(dir, "drives --json");
  ASSERT_EQ(r.code, 0) << r.err;
  test::WriteText(dir / "out.json", r.out);
  const std::string check =
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "print(';'.join('%s %d %s %s %d %d %s %r %r %d %r' % (x['device'], x['kind'], x['group'], x['removable'], "
      "x['sector_count'], x['sector_size'], x['ready'], x['vendor'], x['model'], x['size'], x['bus']) for x in d))";
  EXPECT_EQ(test::Capture("python3 -c " + Quote(check) + " " + Quote(dir / "out.json")),
            "/dev/fd0 1 Floppy False 2880 512 True '' '' 1474560 '';"
            "/dev/sda 4 Hard Disk False 1000000 512 True '' 'Crucial CT500MX500' 512000000 'SATA';"
            "/dev/sdb 4 Hard Disk False 250000 4096 True '' '' 1024000000 '';"
            "/dev/sr0 5 CD-ROM True 0 2048 False '' '' 0 ''\n");
}

TEST_F(DriveCommands, CaptureAndWriteAStandInFile) {
  const std::string image = dir / "copy.img";
  Result r = Cli(dir, "capture " + Quote(device) + " " + Quote(image) + " --file");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(image), test::ReadBytes(device));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);  // no partial file
  EXPECT_NE(r.err.find("Capturing completed successfully."), std::string::npos);

  // A shorter image: the rest of the drive becomes zeros.
  test::WriteBytes(dir / "short.img", Pattern(1000));
  r = Cli(dir, "write " + Quote(dir / "short.img") + " " + Quote(device) + " --yes --file --quiet");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::uint8_t> expected = Pattern(1000);
  expected.resize(300 * 512, 0);
  EXPECT_EQ(test::ReadBytes(device), expected);
}

TEST_F(DriveCommands, Refusals) {
  test::WriteBytes(dir / "image.img", Pattern(512));
  const std::string mounted = "/dev/fake " + device + " vfat rw 0 0\n";
  const struct {
    const char* name;
    std::string args;
    std::string mounts;
    int code;
    std::string message;
  } cases[] = {
      {"write without --yes", "write " + Quote(dir / "image.img") + " " + Quote(device) + " --file", "", 2,
       "add --yes"},
      {"write to a mounted device", "write " + Quote(dir / "image.img") + " " + Quote(device) + " --yes --file",
       device + " /media/usb\\040stick vfat rw 0 0\n", 3, "mounted on /media/usb stick"},
      {"write a device onto itself", "write " + Quote(device) + " " + Quote(device) + " --yes --file", "", 3,
       "same device"},
      {"capture onto the captured device", "capture " + Quote(device) + " " + Quote(device) + " --file", "", 3,
       "device being captured"},
      {"a regular file without --file", "capture " + Quote(device) + " " + Quote(dir / "x.img"), "", 3, "add --file"},
      {"a drive that does not exist", "capture " + Quote(dir / "none") + " " + Quote(dir / "x.img"), "", 3,
       "requesting parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteText(dir / "mounts", "proc /proc proc rw 0 0\n" + c.mounts);
    const Result r = Cli(dir, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadBytes(device), Pattern(300 * 512));
    EXPECT_FALSE(fs::exists(dir / "x.img"));
  }
}

TEST_F(DriveCommands, ACaptureThatCannotCreateItsImageLeavesNothing) {
  const Result r = Cli(dir, "capture " + Quote(device) + " " + Quote(dir / "no/such/folder/x.img") + " --file --json");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("cannot create file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vel
