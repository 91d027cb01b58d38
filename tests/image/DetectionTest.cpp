/*
 * Checks how a container is recognised from an image's bytes, whether the opened image repeats
 * that result, which name views it offers, and which write commands and captions go with a drive
 * kind. A floppy and an ISO are built once, and the cases derive raw, shifted and patched images
 * from them in the same temporary folder. Each derived file has a name of its own and the two
 * originals are never changed, so the cases do not depend on their order.
 */
#include <gtest/gtest.h>

#include "common/DriveKind.h"
#include "image/FileFormats.h"
#include "image/MediaRules.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

// One small FAT floppy and one small ISO, made by the real tools, shared by the cases.
class DetectionTest : public ::testing::Test {
protected:
  // GoogleTest runs this once before the first case of the suite, which is why the folder is a
  // static pointer and not a member made for each case.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string content = *dir_ / "content";
    // The folder has to exist before xorriso packs it. It also serves as the "content" row below,
    // where opening a folder must fail.
    test::Run("mkdir -p " + Quote(content) + " && echo hello > " + Quote(content + "/hello.txt"));
    // With -C mkfs.fat creates the file itself, and the count is in blocks of 1024 bytes, so the
    // image has 1440 * 1024 = 1474560 bytes.
    test::Run("mkfs.fat -C " + Quote(*dir_ / "floppy.img") + " 1440");
    test::Run("xorriso -as mkisofs -quiet -o " + Quote(*dir_ / "plain.iso") + " " + Quote(content));
  }
  static void TearDownTestSuite() { delete dir_; }
  static test::TempDir* dir_;
};
test::TempDir* DetectionTest::dir_ = nullptr;

TEST_F(DetectionTest, ContainerRowsAndRawLayouts) {
  const std::string plain = *dir_ / "plain.iso";
  test::WrapRawCd(plain, *dir_ / "raw2352.bin", 2352);
  test::WrapRawCd(plain, *dir_ / "raw2448.bin", 2448);
  test::AddHeader(plain, *dir_ / "header1000.iso", 1000);
  test::AddHeader(plain, *dir_ / "nero.nrg", 307200);
  // 300 bytes are less than one 512-byte sector, and the row for this file expects NotSupported,
  // not a failed open.
  test::WriteText(*dir_ / "short.img", std::string(300, '\x55'));
  const struct {
    const char* file;
    DetectResult result;
    const char* description;
    // The rows for raw2352.bin and header1000.iso expect -1 here although their result is Found,
    // so a negative row does not mean that detection failed.
    int row;
    std::int64_t dataOffset;
    std::uint32_t stride;
  } cases[] = {
      {"floppy.img", DetectResult::Found, "Raw disk data", 5, 0, 512},
      {"plain.iso", DetectResult::Found, "Generic ISO image", 3, 0, 2048},
      {"raw2352.bin", DetectResult::Found, "Binary data CD Image", -1, 16, 2352},
      {"header1000.iso", DetectResult::Found, "Generic ISO image", -1, 1000, 2048},
      {"nero.nrg", DetectResult::Found, "Nero Burning ROM Image", 4, 307200, 2048},
      // Sectors with their subchannel: read through the CD set layer, which passes it over.
      {"raw2448.bin", DetectResult::Found, "Generic ISO image", 3, 0, 2048},
      {"short.img", DetectResult::NotSupported, "", 0, 0, 0},
      {"missing.img", DetectResult::NotFound, "", 0, 0, 0},
      {"content", DetectResult::OpenFailed, "", 0, 0, 0},  // a folder cannot be opened as an image
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ContainerMatch m;
    // A wrong result ends the whole case, because the fields of m compared below mean nothing
    // without the expected result.
    ASSERT_EQ(DetectContainer(*dir_ / c.file, m), c.result);
    // For a failed row only the opened image is checked. A missing or unsupported file leaves
    // OpenFailed false, so that flag tells "could not open" from the other failures, and continue
    // skips the zeros that merely fill the row.
    if (c.result != DetectResult::Found) {
      const auto image = OpenDiskImage(*dir_ / c.file);
      EXPECT_FALSE(image->IsOpen);
      EXPECT_EQ(image->OpenFailed, c.result == DetectResult::OpenFailed);
      continue;
    }
    EXPECT_EQ(m.Description, c.description);
    EXPECT_EQ(m.Row, c.row);
    EXPECT_EQ(m.DataOffset, c.dataOffset);
    EXPECT_EQ(m.SectorStride, c.stride);
    // Opening runs on its own path, so the image must come to the same offset and stride as the
    // detection above, with the container's name added after " in " when there is one.
    const auto image = OpenDiskImage(*dir_ / c.file);
    EXPECT_EQ(image->FormatName,
              std::string(c.description) + (m.ContainerFormat.empty() ? "" : " in " + m.ContainerFormat));
    EXPECT_EQ(image->DataOffset, c.dataOffset);
    EXPECT_EQ(image->SectorStride, c.stride);
  }
}

TEST_F(DetectionTest, RawScanFindsDescriptorsOfSectors16And17) {
  test::WrapRawCd(*dir_ / "plain.iso", *dir_ / "raw.bin", 2352);
  const auto bytes = test::ReadBytes(*dir_ / "raw.bin");
  const auto found = FindRawCdLayout(
      [&](std::int64_t offset, std::uint8_t* out, std::size_t n) {
        // The sign is tested before the cast: -1 as size_t is the largest value, and adding n = 2
        // would wrap to 1 and pass the size check.
        if (offset < 0 || std::size_t(offset) + n > bytes.size()) return false;
        std::copy_n(bytes.begin() + offset, n, out);
        return true;
      },
      std::int64_t(bytes.size()));
  ASSERT_TRUE(found.has_value());
  // ISO 9660 volume descriptors start at sector 16. In 2352-byte raw sectors with 16 bytes before
  // the user data that is 16 * 2352 + 16 = 37648.
  EXPECT_EQ(found->Format.Signature[0].offset, 16 * 2352 + 16);
  EXPECT_EQ(found->RawSectorSize, 2352u);
  EXPECT_EQ(found->Format.DataOffset, 16);
  EXPECT_EQ(found->Format.SignatureCount, 6);
}

TEST_F(DetectionTest, DiskDupeSignatureWinsOverBootSectorMark) {
  const std::string img = *dir_ / "ddi4.img";
  // The patches go into a copy, since floppy.img is shared. Apart from three bytes the copy is the
  // same floppy that the table above expects as "Raw disk data" at offset 0.
  test::Run("cp " + Quote(*dir_ / "floppy.img") + " " + Quote(img));
  test::Patch(img, 0, {0x49, 0x4D});
  test::Patch(img, 10, {0x04});
  ContainerMatch m;
  ASSERT_EQ(DetectContainer(img, m), DetectResult::Found);
  EXPECT_EQ(m.Description, "DDI-4  (DiskDupe Pro 3 v.7.0)");
  EXPECT_EQ(m.DataOffset, 9216);
}

// The name views the front ends offer come from the image, whatever its reader.
TEST_F(DetectionTest, NameViewsOfEachFormat) {
  const auto fat = OpenDiskImage(*dir_ / "floppy.img");
  ASSERT_TRUE(fat->IsOpen);
  ASSERT_EQ(fat->NameViews().size(), 2u);
  EXPECT_EQ(fat->CurrentNameView(), "fat-long");
  EXPECT_FALSE(fat->SelectNameView("joliet"));
  EXPECT_TRUE(fat->SelectNameView("fat-short"));
  EXPECT_TRUE(fat->CurrentNameViewEntry()->ShortNames);
  velDiskImageFile* root = fat->GetRoot();
  EXPECT_TRUE(fat->SelectNameView("fat-long"));
  EXPECT_EQ(fat->GetRoot(), root);  // one tree under both names

  // xorriso's mkisofs mode without -J: Rock Ridge (its default) but no Joliet.
  const auto cd = OpenDiskImage(*dir_ / "plain.iso");
  ASSERT_TRUE(cd->IsOpen);
  std::vector<std::string> ids;
  // The sign after each id lets one comparison check the views, their order and their
  // availability.
  for (const NameView& v : cd->NameViews()) ids.push_back(std::string(v.Id) + (v.Available ? "+" : "-"));
  EXPECT_EQ(ids, (std::vector<std::string>{"iso9660+", "joliet-", "rockridge+"}));
  EXPECT_EQ(cd->CurrentNameView(), "rockridge");
  // Joliet is listed but not available, and fat-short is not listed at all. Both are refused, and
  // a refused choice leaves the current view as it was.
  EXPECT_FALSE(cd->SelectNameView("joliet"));
  EXPECT_FALSE(cd->SelectNameView("fat-short"));
  EXPECT_EQ(cd->CurrentNameView(), "rockridge");
  EXPECT_TRUE(cd->SelectNameView("iso9660"));
  EXPECT_NE(cd->GetRoot(), nullptr);
  EXPECT_FALSE(cd->HasNameView("fat-long"));
}

TEST(MediaRules, CommandsAndStageCaptions) {
  EXPECT_TRUE(MediaCommandApplies(MediaCommand::WriteFloppy, DriveFloppy35));
  EXPECT_TRUE(MediaCommandApplies(MediaCommand::WriteFloppy, DriveRemovable));
  EXPECT_FALSE(MediaCommandApplies(MediaCommand::WriteFloppy, DriveHardDisk));
  EXPECT_TRUE(MediaCommandApplies(MediaCommand::WriteRemovable, DriveHardDisk));
  // No write command applies to a CD drive or to no drive, so each command is tried with both.
  for (auto c : {MediaCommand::WriteFloppy, MediaCommand::WriteHardDisk, MediaCommand::WriteRemovable}) {
    EXPECT_FALSE(MediaCommandApplies(c, DriveCdRom));
    EXPECT_FALSE(MediaCommandApplies(c, DriveNone));
  }
  EXPECT_STREQ(StageCaptions(DriveFloppy525)[1], "Reading FAT");
  EXPECT_STREQ(StageCaptions(DriveRemovable)[1], "Reading technical data");
  EXPECT_STREQ(StageCaptions(DriveCdRom)[0], "Reading volumes");
  EXPECT_EQ(StageCaptions(DriveNone)[0], nullptr);  // the window keeps its caption
  EXPECT_STREQ(StageCaptions(DriveNone)[3], "Sorting");
}

}  // namespace
}  // namespace vel
