// Drive descriptions from the device database: what a person would call each
// drive, and which block devices are no drives at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "drives/linux/LinuxDrives.h"
#include "drives/linux/UdevDrives.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Turns device records into drive descriptions and checks their label, their group and whether the
// device is offered at all. Most records are built in memory from a name, a sysfs path and udev
// properties, so no real hardware is needed. The last test writes a small sysfs tree with udev
// data files instead and lets EnumerateDrives gather the same facts from disk. The paths matter as
// much as the properties: some records carry no ID_BUS, and their bus has to be found by other
// means.
constexpr const char* kUsbPath =
    "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";
constexpr const char* kAtaPath = "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/";

// The size counts units of 512 bytes, and sysPath must end in a slash because the name is appended
// to it directly.
tqBlockDeviceRecord Record(const std::string& name, const std::string& sysPath, std::int64_t size512,
                           std::map<std::string, std::string> properties = {}, int removable = 0) {
  tqBlockDeviceRecord r;
  r.Name = name;
  r.SysPath = sysPath + name;
  // Values end in a newline, as they do when read from sysfs, so the code under test has to strip
  // it.
  r.Attributes = {{"size", std::to_string(size512) + "\n"}, {"removable", std::to_string(removable) + "\n"}};
  r.Properties = std::move(properties);
  return r;
}

TEST(DriveDescription, VendorModelBusAndSizeFromTheDatabase) {
  struct Case {
    const char* name;
    tqBlockDeviceRecord record;
    const char* label;  // empty: not offered
    // Does not follow the removable attribute alone: the SD card record has 0 there and is still
    // listed under Removable.
    const char* group;
  };
  // Map insertion keeps existing keys, so this adds attributes but cannot replace the size or
  // removable value set by Record.
  auto withAttributes = [](tqBlockDeviceRecord r, std::map<std::string, std::string> a) {
    r.Attributes.insert(a.begin(), a.end());
    return r;
  };
  // Sizes in the labels are decimal: 60437492 units of 512 bytes are 30943995904 bytes, shown as
  // 31 GB. A size of 0 on the card reader reads as "no medium".
  const Case cases[] = {
      // The encoded copies keep blanks; the plain ones have "_" in their place.
      {"USB stick",
       Record("sdb", kUsbPath, 60437492,
              {{"ID_BUS", "usb"},
               {"ID_VENDOR_ENC", "SanDisk\\x20"},
               {"ID_MODEL_ENC", "Ultra\\x20\\x20\\x20\\x20"},
               {"ID_VENDOR", "SanDisk"}},
              1),
       "SanDisk Ultra (USB, 31 GB) - /dev/sdb", "Removable"},
      {"SATA disk with the maker in its model, libata's ATA vendor dropped",
       Record(
           "sda", kAtaPath, 976773168,
           {{"ID_BUS", "ata"}, {"ID_ATA_SATA", "1"}, {"ID_VENDOR", "ATA"}, {"ID_MODEL", "Samsung_SSD_860_EVO_500GB"}}),
       "Samsung SSD 860 EVO 500GB (SATA, 500 GB) - /dev/sda", "Hard Disk"},
      {"NVMe disk",
       Record("nvme0n1", "/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/", 2000409264,
              {{"ID_MODEL", "WDC_WDS100T2B0C"}}),
       "WDC WDS100T2B0C (NVMe, 1.0 TB) - /dev/nvme0n1", "Hard Disk"},
      {"SD card without udev: the kernel's attributes and path",
       withAttributes(
           Record("mmcblk0", "/sys/devices/pci0000:00/0000:00:14.5/mmc_host/mmc0/mmc0:aaaa/block/", 62333952),
           {{"device/name", "SC32G\n"}, {"device/type", "SD\n"}}),
       "SC32G (MMC, 32 GB) - /dev/mmcblk0", "Removable"},
      {"USB card reader without a card",
       Record("sdc", kUsbPath, 0,
              {{"ID_PATH", "pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0"},
               {"ID_VENDOR", "Generic"},
               {"ID_MODEL", "STORAGE_DEVICE"}},
              1),
       "Generic STORAGE DEVICE (USB, no medium) - /dev/sdc", "Removable"},
      {"a drive nothing is known about keeps its path", Record("fd0", "/sys/devices/platform/floppy.0/block/", 2880),
       "/dev/fd0", "Floppy"},
      {"virtual machine disk: a PCI number is no maker",
       withAttributes(Record("vda", "/sys/devices/pci0000:00/0000:00:05.0/virtio2/block/", 536870912),
                      {{"device/vendor", "0x1af4\n"}}),
       "Hard Disk (Virtio, 275 GB) - /dev/vda", "Hard Disk"},
      {"device mapper", Record("dm-0", "/sys/devices/virtual/block/", 1000), "", ""},
      {"software RAID", Record("md127", "/sys/devices/virtual/block/", 1000), "", ""},
      {"ZFS volume", Record("zd0", "/sys/devices/virtual/block/", 1000), "", ""},
      {"compressed RAM", Record("zram0", "/sys/devices/virtual/block/", 1000), "", ""},
      {"loop device seen through a folder tree without links", Record("loop3", "/fake/sys/block/", 1000), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto drive = DescribeDrive(c.record, "/dev");
    // An empty label expects no description. The name is streamed only if the check fails, when
    // there is a drive to take it from.
    if (!*c.label) {
      EXPECT_FALSE(drive) << drive->Name;
      continue;
    }
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(drive);
    EXPECT_EQ(DriveLabel(*drive), c.label);
    EXPECT_EQ(drive->Group, c.group);
  }
}

TEST(DriveDescription, SizesAreShownAsDrivesAreSold) {
  // Units step by 1000, with one decimal below ten and none from ten up. Rounding comes before
  // that choice: 9960000 would be 10.0 MB and shows as 10 MB, while 999999999999 rounds up to 1000
  // GB and so moves on to 1.0 TB.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 bytes"},           {999, "999 bytes"},       {1000, "1.0 kB"},
      {1474560, "1.5 MB"},      {9960000, "10 MB"},       {31914983424, "32 GB"},
      {500107862016, "500 GB"}, {999999999999, "1.0 TB"}, {2000398934016, "2.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(DriveSizeText(bytes), text) << bytes;
}

// A sysfs tree and udev's data folder as they lie on disk: the virtual devices
// sit under devices/virtual, the real ones under their bus.
TEST(DriveDescription, AFolderTreeReadsLikeTheLiveDatabase) {
  test::TempDir dir;
  tqLinuxPaths paths;
  // Both roots point into the temporary folder, which keeps the machine's own drives out of the
  // result. The device folder keeps its default, hence /dev/sda in the labels.
  paths.SysRoot = dir / "sys";
  paths.UdevData = dir / "udev";
  auto disk = [&](const std::string& name, const std::string& parent, const std::string& number, std::int64_t size512,
                  int removable) {
    const std::string real = paths.SysRoot + "/devices/" + parent + "/" + name;
    // Creates the device folder along with its queue folder, so the attribute files below can be
    // written.
    fs::create_directories(real + "/queue");
    test::WriteText(real + "/size", std::to_string(size512) + "\n");
    test::WriteText(real + "/removable", std::to_string(removable) + "\n");
    // The number ties the device to its udev file: "8:16" belongs to the file "b8:16", where b
    // stands for block device.
    test::WriteText(real + "/dev", number + "\n");
    test::WriteText(real + "/queue/logical_block_size", "512\n");
    fs::create_directories(paths.SysRoot + "/block");
    // The link target is relative to the block folder that holds the link, so it leads back into
    // this tree. Following it reveals the bus, or the virtual folder, that the device sits under.
    fs::create_directory_symlink("../devices/" + parent + "/" + name, paths.SysRoot + "/block/" + name);
  };
  disk("sda", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block", "8:0", 976773168, 0);
  disk("sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block", "8:16", 60437492, 1);
  // Both virtual devices have a plausible size, so their absence from the list cannot come from an
  // empty medium.
  disk("dm-0", "virtual/block", "253:0", 900000000, 0);
  disk("md0", "virtual/block", "9:0", 900000000, 0);
  fs::create_directories(paths.UdevData);
  // Only the E lines hold properties; the S line is a link name and the G line a tag. The escaped
  // \x20 is a blank, which must be decoded and then trimmed from the vendor.
  test::WriteText(paths.UdevData + "/b8:16",
                  "S:disk/by-id/usb-SanDisk_Ultra\nE:ID_VENDOR_ENC=SanDisk\\x20\nE:ID_MODEL_ENC=Ultra\n"
                  "E:ID_BUS=usb\nG:systemd\n");
  // No vendor is given here, so the label starts with the model.
  test::WriteText(paths.UdevData + "/b8:0", "E:ID_BUS=ata\nE:ID_ATA_SATA=1\nE:ID_MODEL=ST1000DM010-2EP102\n");

  const auto drives = EnumerateDrives(paths);
  std::vector<std::string> labels;
  for (const auto& d : drives) labels.push_back(d.Group + ": " + DriveLabel(d));
  // Comparing the full list checks the order too, and that dm-0 and md0 were left out.
  EXPECT_EQ(labels, (std::vector<std::string>{"Hard Disk: ST1000DM010-2EP102 (SATA, 500 GB) - /dev/sda",
                                              "Removable: SanDisk Ultra (USB, 31 GB) - /dev/sdb"}));
  EXPECT_EQ(drives[1].Vendor, "SanDisk");
  EXPECT_EQ(drives[1].Model, "Ultra");
  // The size is held in bytes. The LL suffix is needed because the product, 30943995904, does not
  // fit in a 32-bit int.
  EXPECT_EQ(drives[1].Size, 60437492LL * 512);
}

}  // namespace
}  // namespace vel
