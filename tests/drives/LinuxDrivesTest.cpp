/*
 * Runs the Linux drive layer against a temporary folder laid out like sysfs, together with mount
 * tables written by the tests, so enumeration and containment need no real disks. The fixture
 * builds the tree first and keeps its locations in paths; each fixture test may add entries or
 * redirect a location before handing paths to the function it checks. Block devices are tied
 * together by number links, nested partition folders and slaves entries. The last test leaves the
 * fixture aside and opens a plain file as a disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "drives/DirectFloppy_NT.h"
#include "drives/DriveFactory.h"
#include "drives/linux/LinuxBlockDevice.h"
#include "drives/linux/LinuxDrives.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// A fake /sys: a floppy, two hard disks (one with a partition and a
// device-mapper volume on it), a CD-ROM, a USB floppy, a loop and a RAM device.
class FakeSysfs : public ::testing::Test {
protected:
  void SetUp() override {
    paths.SysRoot = dir / "sys";
    paths.DevRoot = "/dev";
    paths.Mounts = dir / "mounts";
    Disk("fd0", 2880, 0, 512);
    Disk("sda", 1000000, 0, 512);
    Disk("sdb", 2000000, 0, 4096);
    Disk("sdc", 2880, 1, 512);     // a USB floppy: removable, 1.44 MB
    Disk("sdd", 4000000, 1, 512);  // a memory card
    Disk("sr0", 0, 1, 2048);       // no disc
    Disk("loop0", 100, 0, 512);
    Disk("ram0", 100, 0, 512);
    // The link may be made before its target folder exists, since creating a symlink does not look
    // at the target.
    Link("8:0", "devices/sda");
    fs::create_directories(paths.SysRoot + "/devices/sda/sda1");
    test::WriteText(paths.SysRoot + "/devices/sda/sda1/partition", "1\n");
    Link("8:1", "devices/sda/sda1");
    // A device-mapper volume names what it is built on in its slaves folder, so 253:0 leads
    // through sda1 up to sda. The link text is relative to the slaves folder: two levels up is
    // devices, then sda/sda1.
    fs::create_directories(paths.SysRoot + "/devices/dm-0/slaves");
    fs::create_directory_symlink("../../sda/sda1", paths.SysRoot + "/devices/dm-0/slaves/sda1");
    Link("253:0", "devices/dm-0");
    Disk("sde", 100, 0, 512);
    Link("8:64", "block/sde");
  }
  // size512 counts 512-byte units whatever sectorSize is, as sysfs does. A drive with larger
  // sectors therefore has fewer sectors than its size file says.
  void Disk(const std::string& name, std::int64_t size512, int removable, int sectorSize) {
    const std::string d = paths.SysRoot + "/block/" + name;
    fs::create_directories(d + "/queue");
    test::WriteText(d + "/size", std::to_string(size512) + "\n");
    test::WriteText(d + "/removable", std::to_string(removable) + "\n");
    test::WriteText(d + "/queue/logical_block_size", std::to_string(sectorSize) + "\n");
  }
  // The target is given relative to SysRoot; the "../../" climbs out of dev/block, where the link
  // sits.
  void Link(const std::string& number, const std::string& target) {
    fs::create_directories(paths.SysRoot + "/dev/block");
    fs::create_directory_symlink("../../" + target, paths.SysRoot + "/dev/block/" + number);
  }
  test::TempDir dir;
  tqLinuxPaths paths;
};

TEST_F(FakeSysfs, EnumerationGroupsDrivesAndLeavesOutLoopAndRam) {
  const auto drives = EnumerateDrives(paths);
  std::vector<std::string> seen;
  for (const auto& d : drives) seen.push_back(d.Name + " " + d.Group);
  // sdc and sdd are both removable and differ in size, which is what parts Floppy from Removable
  // here. The tests below index into this order, so a new drive in SetUp shifts their indexes.
  EXPECT_EQ(seen, (std::vector<std::string>{"fd0 Floppy", "sda Hard Disk", "sdb Hard Disk", "sdc Floppy",
                                            "sdd Removable", "sde Hard Disk", "sr0 CD-ROM"}));
  EXPECT_EQ(drives[0].Device, "/dev/fd0");
  EXPECT_EQ(drives[0].SectorCount, 2880);
  EXPECT_EQ(drives[2].SectorSize, 4096);
  // 2000000 units of 512 bytes make 250000 sectors of 4096.
  EXPECT_EQ(drives[2].SectorCount, 2000000 * 512 / 4096);
  EXPECT_TRUE(drives[4].Removable);
  // sr0 has a size of 0, which stands for an empty drive: it is still listed, but not ready.
  EXPECT_FALSE(drives[6].Ready);
  EXPECT_TRUE(drives[1].Ready);
}

TEST_F(FakeSysfs, PartitionsAndVolumesBuiltOnADiskBelongToIt) {
  const auto sda = makedev(8, 0), sda1 = makedev(8, 1), dm0 = makedev(253, 0), sde = makedev(8, 64);
  EXPECT_TRUE(DeviceContains(sda, sda, paths.SysRoot));
  EXPECT_TRUE(DeviceContains(sda, sda1, paths.SysRoot));
  EXPECT_TRUE(DeviceContains(sda, dm0, paths.SysRoot));
  EXPECT_TRUE(DeviceContains(sda1, dm0, paths.SysRoot));
  // Containment runs one way: a partition does not contain its disk, although the disk contains
  // the partition.
  EXPECT_FALSE(DeviceContains(sda1, sda, paths.SysRoot));
  EXPECT_FALSE(DeviceContains(sde, sda1, paths.SysRoot));
  // No link exists for 9:9, and an unknown number has to give false rather than an error.
  EXPECT_FALSE(DeviceContains(sda, makedev(9, 9), paths.SysRoot));
}

TEST_F(FakeSysfs, AMountedStandInIsFoundByItsMountPoint) {
  const std::string standIn = dir / "disk.img";
  test::WriteBytes(standIn, std::vector<std::uint8_t>(4096));
  // Mount tables write a blank in a path as the octal escape \040, so the lookup has to decode it
  // before returning the mount point.
  test::WriteText(paths.Mounts, "proc /proc proc rw 0 0\n" + standIn + " /mnt/my\\040disk vfat rw 0 0\n");
  EXPECT_EQ(FindMountOf(standIn, paths), std::optional<std::string>("/mnt/my disk"));
  test::WriteText(paths.Mounts, "proc /proc proc rw 0 0\n");
  EXPECT_EQ(FindMountOf(standIn, paths), std::nullopt);
  // The mount line is gone by now, so this holds because the path is the device itself.
  EXPECT_TRUE(PathLivesOnDevice(standIn, standIn, paths));
  EXPECT_FALSE(PathLivesOnDevice(dir / "other.img", standIn, paths));
}

// A partition of a loop device holds the loop device's file; a volume whose
// device number is its own (btrfs) is found through mountinfo's source. Device
// nodes of the fake tree need root (mknod).
TEST_F(FakeSysfs, TheFileBehindALoopDeviceAndAMountInfoSource) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for mknod";
  paths.DevRoot = dir / "dev";
  paths.MountInfo = dir / "mountinfo";
  fs::create_directories(paths.DevRoot);
  const std::string loop = paths.DevRoot + "/loop7", part = paths.DevRoot + "/loop7p1";
  ASSERT_EQ(::mknod(loop.c_str(), S_IFBLK | 0600, makedev(7, 7)), 0);
  ASSERT_EQ(::mknod(part.c_str(), S_IFBLK | 0600, makedev(259, 7)), 0);
  const std::string backing = dir / "disk.img";
  test::WriteBytes(backing, std::vector<std::uint8_t>(4096));
  // 8 units of 512 bytes match the 4096 bytes of the backing file.
  Disk("loop7", 8, 0, 512);
  fs::create_directories(paths.SysRoot + "/block/loop7/loop");
  test::WriteText(paths.SysRoot + "/block/loop7/loop/backing_file", backing + "\n");
  fs::create_directories(paths.SysRoot + "/block/loop7/loop7p1");
  test::WriteText(paths.SysRoot + "/block/loop7/loop7p1/partition", "1\n");
  Link("7:7", "block/loop7");
  Link("259:7", "block/loop7/loop7p1");

  EXPECT_EQ(WherePathLiesOnDevice(backing, loop, paths), "is the file behind " + loop);
  // The partition has no backing_file of its own; the answer comes from the loop device whose
  // folder encloses it.
  EXPECT_EQ(WherePathLiesOnDevice(backing, part, paths), "is the file behind " + loop + ", which holds " + part);
  EXPECT_EQ(WherePathLiesOnDevice(dir / "other.img", loop, paths), std::nullopt);

  // The mount line carries the real device number of the temporary folder, so paths in that folder
  // match it. The way from there to loop7 is the source field, which names the partition node.
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
  test::WriteText(paths.MountInfo, "36 25 " + std::to_string(major(st.st_dev)) + ":" +
                                       std::to_string(minor(st.st_dev)) +
                                       " / /srv/my\\040vol rw,relatime shared:1 - btrfs " + part + " rw\n");
  // The folder "new" does not exist, so the lookup has to work from a parent that does; an image
  // is located before it is created.
  EXPECT_EQ(WherePathLiesOnDevice(dir / "new/copy.img", loop, paths), "is on " + part + ", mounted on /srv/my vol");
  EXPECT_EQ(WherePathLiesOnDevice(dir / "copy.img", "/dev/null", paths), std::nullopt);
}

TEST(LinuxBlockDevice, ARegularFileStandsInOnlyWhenAllowed) {
  test::TempDir dir;
  std::vector<std::uint8_t> bytes(64 * 512);
  // In a FAT boot sector offset 21 holds the media descriptor, and F0 is the value of 3.5-inch
  // floppies; the disk opened below reports DriveFloppy35.
  bytes[21] = 0xF0;
  // Byte 5000 lies in sector 9 (9 * 512 = 4608), so the comparison below also notices data from a
  // later sector that is lost or misplaced.
  bytes[5000] = 0x5A;
  test::WriteBytes(dir / "disk.img", bytes);
  EXPECT_EQ(OpenLinuxBlockDevice(dir / "disk.img", false).Error, ENOTBLK);
  EXPECT_EQ(OpenLinuxBlockDevice(dir / "missing.img", true).Error, ENOENT);

  auto files = LinuxDriveSystem({}, /*allowRegularFiles=*/true);
  auto disk = CreateDirectDisk(dir / "disk.img", false, files);
  ASSERT_TRUE(disk->IsOpen) << disk->ErrorDesc.Text;
  EXPECT_EQ(disk->SectorCount, 64);
  EXPECT_EQ(disk->Kind, DriveFloppy35);
  velMemoryStream image;
  EXPECT_TRUE(disk->ReadSectors(0, image, 64));
  EXPECT_EQ(image.Bytes, bytes);

  // A failed open still returns an object: IsOpen is false and ErrorDesc tells why, so callers
  // test IsOpen and not the pointer.
  auto refused = CreateDirectDisk(dir / "disk.img", false, LinuxDriveSystem({}, false));
  EXPECT_FALSE(refused->IsOpen);
  EXPECT_EQ(refused->ErrorDesc.Number, 1);
}

}  // namespace
}  // namespace vel
