// The CD rows of the image properties window on images made by xorriso.
#include <gtest/gtest.h>

#include "IsoSupport.h"
#include "common/Formatting.h"
#include "image/FileFormats.h"
#include "iso/IsoProperties.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

TEST(IsoPropertiesTest, PrimaryJolietAndElToritoRows) {
  TempDir dir;
  test::Run("mkdir -p " + Quote(dir / "src"));
  WriteText(dir / "src/boot.img", std::string(2048, '\0'));
  // The identifiers are given in mixed case, which the Joliet rows keep, while the primary row
  // below expects the publisher in capitals.
  test::Run(
      "xorriso -as mkisofs -quiet -J -R -V MYDISC -publisher 'Pub Ltd' -p Preparer -A 'An App' "
      "-b boot.img -no-emul-boot -o " +
      Quote(dir / "cd.iso") + " " + Quote(dir / "src") + " 2>/dev/null");
  auto iso = OpenIso(dir / "cd.iso");
  ASSERT_TRUE(iso);
  const InfoRows primary = IsoVolumeRows(*iso, false);
  // 8-bit identifiers are shown as stored, trailing blanks kept.
  EXPECT_EQ(RowValue(primary, "Volume label:"), "MYDISC" + std::string(26, ' '));
  EXPECT_EQ(RowValue(primary, "Sector size:"), "2048 bytes");
  EXPECT_EQ(RowValue(primary, "Total sectors:"), GroupDigits(iso->SectorCount, " "));
  EXPECT_EQ(RowValue(primary, "Volumes count:"), std::to_string(iso->DescriptorCount));
  // The padding fills the whole field: 7 + 121 = 128 bytes here, 6 + 26 = 32 for the label above.
  EXPECT_EQ(RowValue(primary, "Publisher:"), "PUB LTD" + std::string(121, ' '));
  // The descriptor's date is 17 bytes: 16 digits and one binary byte for the time zone, so it has
  // no terminating zero and needs an explicit length.
  EXPECT_EQ(RowValue(primary, "Created at:"),
            FormatIsoDateTime(std::string_view(reinterpret_cast<const char*>(&iso->Primary[vd::CreationDate]), 17)));
  const InfoRows joliet = IsoVolumeRows(*iso, true);
  // Joliet stores two bytes per character, so the 32-byte label holds 16 characters (6 + 10) and
  // the 128-byte application field holds 64 (6 + 58).
  EXPECT_EQ(RowValue(joliet, "Volume Label:"), "MYDISC" + std::string(10, ' '));
  EXPECT_EQ(RowValue(joliet, "Volumes count:"), std::nullopt);
  EXPECT_EQ(RowValue(joliet, "ApplicationID:"), "An App" + std::string(58, ' '));
  ASSERT_TRUE(iso->HasBootRecord);
  EXPECT_EQ(ElToritoRows(*iso), (InfoRows{{"Developer:", ""}, {"Bootable for CPU:", "Intel x86"}}));
  EXPECT_EQ(ElToritoPlatformName(2), "Apple Mac (Motorola CPU)");
  EXPECT_EQ(ElToritoPlatformName(0xEF), "Unknown Platform");
  EXPECT_FALSE(ComputeImageSizes(*iso, std::nullopt).Damaged());
}

TEST(IsoPropertiesTest, RawSectorImageIsLargerThanItsVolumeAndNotDamaged) {
  TempDir dir;
  test::Run("mkdir -p " + Quote(dir / "src"));
  WriteText(dir / "src/a.txt", "a");
  // Without -J and -b the image gets neither a Joliet descriptor nor a boot record, as checked
  // below.
  test::Run("xorriso -as mkisofs -quiet -o " + Quote(dir / "cd.iso") + " " + Quote(dir / "src") + " 2>/dev/null");
  WrapRawCd(dir / "cd.iso", dir / "cd.bin");
  auto iso = OpenIso(dir / "cd.bin");
  ASSERT_TRUE(iso);
  EXPECT_FALSE(iso->HasJoliet);
  EXPECT_FALSE(iso->HasBootRecord);
  const ImageSizes sizes = ComputeImageSizes(*iso, std::nullopt);
  // A raw sector takes 2352 bytes in the file for 2048 bytes of data, so the file exceeds its
  // volume. That surplus must not be reported as an error.
  EXPECT_GT(sizes.Physical, sizes.Total);
  EXPECT_EQ(sizes.Used, sizes.Total);
  EXPECT_EQ(ImageErrorText(sizes), "No errors");
  EXPECT_EQ(RowValue(ImageFileRows(*iso, std::nullopt), "Volume Label:"), std::nullopt);
}

}  // namespace
}  // namespace vel::test
