// The FAT rows of the image properties window on volumes made by mkfs.fat.
#include <gtest/gtest.h>

#include "fat/FatProperties.h"
#include "tests/fat/FatSupport.h"

namespace vel {
namespace {

using vel::test::TempDir;

// A caption without a row comes back as a marker text naming it, so a failed comparison shows
// which row was absent.
std::string Row(const FatBootSection& s, const std::string& caption) {
  return RowValue(s.Rows, caption).value_or("<missing " + caption + ">");
}

TEST(FatPropertiesTest, Fat12FloppyWithExtendedBoot) {
  TempDir dir;
  const std::string img = dir / "floppy.img";
  // The size is given in KiB: 1440 × 1024 = 1 474 560 bytes, which at 512 bytes per sector gives
  // the 2 880 sectors expected below.
  ASSERT_TRUE(vel::test::MakeFat(img, "-n TESTVOL -i 1234ABCD", 1440));
  auto fat = vel::test::OpenFat(img);
  ASSERT_TRUE(fat);
  const FatBootSection s = FatSection(*fat);
  EXPECT_EQ(s.Header, "FAT12 (Extended Boot) Information");
  EXPECT_TRUE(s.Extended);
  EXPECT_EQ(Row(s, "OEM Name:"), "mkfs.fat");
  EXPECT_EQ(Row(s, "Media Descriptor:"), "F0h");
  EXPECT_EQ(Row(s, "Total Sectors:"), "2 880");  // the 16-bit count: the 32-bit one is 0
  // The row divides the whole sector count by the sectors per cluster, without taking off the boot
  // sector, the FATs or the root: 2 880 / 1 here, and 40 960 / 4 = 10 240 in the FAT16 test.
  EXPECT_EQ(Row(s, "Total Clusters:"), "2 880");
  EXPECT_EQ(Row(s, "Cluster Size:"), "1 sector");
  EXPECT_EQ(Row(s, "Sector Size:"), "512 bytes");
  EXPECT_EQ(Row(s, "Root Size:"), "224 entries");
  EXPECT_EQ(Row(s, "FAT Size:"), "9 sectors");
  EXPECT_EQ(Row(s, "Sectors Per Track:"), "18");
  EXPECT_EQ(Row(s, "Number of Heads:"), "2");
  EXPECT_EQ(Row(s, "Physical Number:"), "00h");
  EXPECT_EQ(Row(s, "Serial Number:"), "1234-ABCD");
  // This section keeps the blanks that pad the label to its 11 bytes; the FAT32 section shows its
  // label without them.
  EXPECT_EQ(Row(s, "Boot Volume Label:"), "TESTVOL    ");
  // The second argument picks the wording: false gives a dash before the media name, true puts the
  // name in parentheses, as the FAT32 test expects.
  EXPECT_EQ(FatMediaDescriptorRow(FatMediaByte(*fat), false), "F0h  - 3.5\" Floppy DS HD (1.44Mb)");
  const InfoRows file = ImageFileRows(*fat, FatMediaDescriptorRow(0xF0, false));
  EXPECT_EQ(RowValue(file, "File:"), "floppy.img");
  // 1 474 560 / 1 048 576 is 1.406, shown with two decimals.
  EXPECT_EQ(RowValue(file, "Size:"), "1.40 MB (1 474 560 bytes)");
  EXPECT_EQ(RowValue(file, "Data offset:"), "00000000h");
}

TEST(FatPropertiesTest, Fat16PartitionWithHiddenSectors) {
  TempDir dir;
  const std::string img = dir / "part.img";
  // 20480 KiB makes 40 960 sectors, and -h stores the hidden sector count that the first row check
  // reads back.
  ASSERT_TRUE(vel::test::MakeFat(img, "-F 16 -h 16065 -s 4", 20480));
  auto fat = vel::test::OpenFat(img);
  ASSERT_TRUE(fat);
  const FatBootSection s = FatSection(*fat);
  EXPECT_EQ(s.Header, "FAT16 (Extended Boot) Information");
  EXPECT_EQ(Row(s, "Sectors Hidden:"), "16 065");
  EXPECT_EQ(Row(s, "Media Descriptor:"), "F8h");
  EXPECT_EQ(Row(s, "Total Sectors:"), "40 960");
  EXPECT_EQ(Row(s, "Total Clusters:"), "10 240");
  EXPECT_EQ(Row(s, "Cluster Size:"), "4 sectors");
  EXPECT_EQ(FatMediaDescriptorRow(FatMediaByte(*fat), false), "F8h  - Hard Disk");
}

TEST(FatPropertiesTest, Fat32Section) {
  TempDir dir;
  const std::string img = dir / "big.img";
  ASSERT_TRUE(vel::test::MakeFat(img, "-F 32 -s 1 -n BIGVOL -i 0BADF00D", 40960));
  auto fat = vel::test::OpenFat(img);
  ASSERT_TRUE(fat);
  // Checked before the section is built, because the header and rows expected below are those of a
  // FAT32 volume.
  ASSERT_EQ(fat->FatType, FatKind::Fat32);
  const FatBootSection s = FatSection(*fat);
  EXPECT_EQ(s.Header, "FAT32 Information");
  EXPECT_EQ(Row(s, "OEM Name:"), "mkfs.fat");
  EXPECT_EQ(Row(s, "Total Sectors:"), "81920");  // no digit groups in the FAT32 section
  EXPECT_EQ(Row(s, "Total Clusters:"), "81920");
  EXPECT_EQ(Row(s, "Sector Size:"), "512 bytes");
  EXPECT_EQ(Row(s, "Cluster Size:"), "1 sector");
  EXPECT_EQ(Row(s, "Root Cluster #:"), "2");
  EXPECT_EQ(Row(s, "FSInfo Sector #:"), "1");
  EXPECT_EQ(Row(s, "Boot Backup Sector #:"), "6");
  EXPECT_EQ(Row(s, "Physical Number:"), "80h");
  EXPECT_EQ(Row(s, "Serial Number:"), "0BAD-F00D");
  EXPECT_EQ(Row(s, "Boot Volume Label:"), "BIGVOL");
  // Only a zero is ruled out, so the test does not depend on how many clusters mkfs.fat takes for
  // itself.
  EXPECT_NE(Row(s, "Free Clusters:"), "0");
  EXPECT_EQ(FatMediaDescriptorRow(FatMediaByte(*fat), true), "F8h  (Hard Disk)");

  // The OEM name is shown as stored, not decoded from the OEM code page (where
  // 0xE9 would be a Greek letter).
  vel::test::Patch(img, 3, {'M', 'S', 'W', 'I', 'N', 0xE9, ' ', ' '});
  // The image is opened again so that the patched name is read. Its two trailing blanks are
  // dropped, and the byte 0xE9 comes out as U+00E9.
  auto patched = vel::test::OpenFat(img);
  ASSERT_TRUE(patched);
  EXPECT_EQ(Row(FatSection(*patched), "OEM Name:"), "MSWIN\u00e9");
}

TEST(FatPropertiesTest, MediaNamesAndNoDivisionByZero) {
  // The flag also changes the media name itself: the wording for true is shorter and leaves out
  // the word Floppy.
  EXPECT_EQ(FatMediaName(0xF9, false), "3.5\" Floppy DS DD (720Kb)");
  EXPECT_EQ(FatMediaName(0xFD, true), "5.25\" 360Kb");
  EXPECT_EQ(FatMediaName(0x12, false), "Unknown");
  std::array<std::uint8_t, bpb::Size> boot{};  // zero sectors per cluster
  // Only the low byte of the little-endian 16-bit count is set, so the volume claims 10 sectors.
  // With zero sectors per cluster there is no quotient, and the row shows a dash.
  boot[bpb::TotalSectors16] = 10;
  EXPECT_EQ(RowValue(Fat1216Section(boot).Rows, "Total Clusters:"), "-");
  EXPECT_EQ(RowValue(Fat1216Section(boot).Rows, "Cluster Size:"), "0 sectors");
  EXPECT_EQ(Fat1216Section(boot).Header, " Information");
}

TEST(FatPropertiesTest, AFileShorterThanItsClustersIsDamaged) {
  TempDir dir;
  const std::string img = dir / "cut.img";
  ASSERT_TRUE(vel::test::MakeFat(img, "", 1440));
  vel::test::MakeHostFile(dir / "big.bin", 600000);
  ASSERT_TRUE(vel::test::Mtools(img, "mcopy " + vel::test::Quote(dir / "big.bin") + " ::/"));
  {
    // The scope closes this image before the file is cut, and its checks show that the undamaged
    // volume reports no error.
    auto whole = vel::test::OpenFat(img);
    const ImageSizes sizes = ComputeImageSizes(*whole, whole->CountUsedClusters());
    EXPECT_FALSE(sizes.Damaged());
    EXPECT_EQ(ImageErrorText(sizes), "No errors");
  }
  // The cut falls inside the data of big.bin. The boot sector and the FATs at the start of the
  // image survive, so the volume still opens and its used clusters can still be counted.
  vel::test::Truncate(img, 300000);
  auto cut = vel::test::OpenFat(img);
  ASSERT_TRUE(cut);
  const ImageSizes sizes = ComputeImageSizes(*cut, cut->CountUsedClusters());
  // Physical follows the shortened file, while Total still follows the size the volume was made
  // with. The 600000-byte file fills 1172 clusters of 512 bytes, 600 064 bytes, so Used is above
  // 600000 and reaches well past the 300000 bytes present.
  EXPECT_EQ(sizes.Physical, 300000);
  EXPECT_EQ(sizes.Total, 1474560);
  EXPECT_GT(sizes.Used, 600000);
  EXPECT_TRUE(sizes.Damaged());
  EXPECT_EQ(ImageErrorText(sizes), "The image structure is damaged");
}

}  // namespace
}  // namespace vel
