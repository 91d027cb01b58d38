// Drive groups of the menus, the medium words of the save dialog and the batch
// file names.
#include <gtest/gtest.h>

#include "capture/DriveGroups.h"

namespace vel {
namespace {

tqDriveInfo Drive(const std::string& device, TDriveType type, const std::string& group) {
  tqDriveInfo d;
  d.Device = device;
  d.Type = type;
  d.Group = group;
  return d;
}

// Drives of one group need not be neighbours: /dev/sdc joins /dev/sda although /dev/sdb stands
// between them. The group keeps the place of its first drive.
TEST(DriveGroupsTest, GroupsFollowTheirFirstDriveAndBatchSkipsFixedDrives) {
  const std::vector<tqDriveInfo> drives = {
      Drive("/dev/fd0", TDriveType::Removable, "Floppy"),    Drive("/dev/sda", TDriveType::Fixed, "Hard Disk"),
      Drive("/dev/sdb", TDriveType::Removable, "Removable"), Drive("/dev/sdc", TDriveType::Fixed, "Hard Disk"),
      Drive("/dev/sr0", TDriveType::CdRom, "CD-ROM"),        Drive("/dev/xyz", TDriveType::Unknown, "")};
  // Each group becomes one line of text, so a single comparison checks names, members and both
  // orders.
  std::vector<std::string> seen;
  for (const tqDriveGroup& g : GroupDrives(drives)) {
    std::string line = g.Name + ":";
    for (const std::string& d : g.Devices) line += " " + d;
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Floppy: /dev/fd0", "Hard Disk: /dev/sda /dev/sdc", "Removable: /dev/sdb",
                                            "CD-ROM: /dev/sr0"}));
  // The batch list keeps the order of the drives. It leaves out the fixed ones and also /dev/xyz,
  // whose type is unknown.
  EXPECT_EQ(BatchDrives(drives), (std::vector<std::string>{"/dev/fd0", "/dev/sdb", "/dev/sr0"}));
  EXPECT_EQ(WriteItemName("Hard Disk"), "mmWriteHardDisk");
  // Slash, backslash and spaces are dropped from the item name, while letters keep their case.
  EXPECT_EQ(WriteItemName("CD/DVD \\ x"), "mmWriteCDDVDx");
}

TEST(DriveGroupsTest, MediumWords) {
  EXPECT_EQ(MediumWord(DriveFloppy35, TDriveType::Removable), "3.5\" Floppy disk");
  EXPECT_EQ(MediumWord(DriveHardDisk, TDriveType::Fixed), "Hard disk");
  // The same medium code gives another word when the drive type is Removable, so both arguments
  // matter.
  EXPECT_EQ(MediumWord(DriveHardDisk, TDriveType::Removable), "Removable disk");
  EXPECT_EQ(MediumWord(DriveCdRom, TDriveType::CdRom), "CD-ROM");
}

TEST(DriveGroupsTest, BatchNumbers) {
  struct Case {
    int digits;
    long long n;
    const char* name;
  };
  // The digit count is a minimum width: 7 with three digits becomes 007, but 100 with two digits
  // keeps all three.
  for (const Case& c : {Case{2, 1, "/f/Image01.img"}, Case{2, 100, "/f/Image100.img"}, Case{3, 7, "/f/Image007.img"},
                        Case{4, 0, "/f/Image0000.img"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BatchFileName("/f", "Image", c.digits, c.n, "img"), c.name);
  }
  // A folder that already ends in a slash gets no second one.
  EXPECT_EQ(BatchFileName("/f/", "Disk", 2, 5, "iso"), "/f/Disk05.iso");
  // A starting number that is too long keeps its leading digits; a short one, such as 7 with four
  // digits, is not padded here.
  EXPECT_EQ(BatchStartingNumber("1234", 2), "12");
  EXPECT_EQ(BatchStartingNumber("", 3), "0");
  EXPECT_EQ(BatchStartingNumber("7", 4), "7");
  EXPECT_EQ(BatchExtension(TDriveType::Removable), "img");
  EXPECT_EQ(BatchExtension(TDriveType::CdRom), "iso");
  EXPECT_EQ(BatchExtension(TDriveType::Fixed), "");
}

}  // namespace
}  // namespace vel
