/*
 * Opens simulated CD-ROM drives and checks how the size stated in the volume's primary descriptor
 * is weighed against the size of the drive. One real image is built for the whole suite, and the
 * tests serve it as it is, lengthened or damaged, or serve blank media instead. Creating the disk
 * object runs the probe, so the tests read the fields it leaves and the record of questions asked.
 */
#include <gtest/gtest.h>

#include "drives/DirectFloppy_NT.h"
#include "tests/drives/SimulatedDrives.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

// A real CD image made by xorriso, served by a simulated CD-ROM drive.
class CdVolume : public ::testing::Test {
protected:
  // Runs once for the suite, as xorriso is an external program. The tests share iso_, so one that
  // needs other bytes must change a copy.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::Run("mkdir -p " + Quote(*dir_ / "tree") + " && printf 'data' > " + Quote(*dir_ / "tree/a.txt"));
    test::Run("xorriso -as mkisofs -quiet -V CD -A 'MASTERING APP' -o " + Quote(*dir_ / "cd.iso") + " " +
              Quote(*dir_ / "tree"));
    iso_ = test::ReadBytes(*dir_ / "cd.iso");
  }
  static void TearDownTestSuite() { delete dir_; }
  static test::TempDir* dir_;
  static std::vector<std::uint8_t> iso_;
  test::SimulatedDrives drives;
};
test::TempDir* CdVolume::dir_ = nullptr;
std::vector<std::uint8_t> CdVolume::iso_;

TEST_F(CdVolume, ADriveTwoSectorsLongerThanTheVolumeIsAMismatch) {
  ASSERT_EQ(iso_.size() % 2048, 0u);
  const std::int64_t n = std::int64_t(iso_.size() / 2048);
  std::vector<std::uint8_t> device = iso_;
  // 4096 bytes are two sectors of 2048, which the question below calls the last 4 KB.
  device.resize(device.size() + 4096);
  drives.Add("/dev/sr0", TDriveType::CdRom, device, 2048);
  drives.MismatchAnswer = true;
  auto disk = drives.Create("/dev/sr0", /*ask=*/true);
  EXPECT_EQ(disk->Kind, DriveCdRom);
  EXPECT_EQ(disk->HeaderSectorCount, n);
  EXPECT_EQ(disk->SectorCount, n + 2);
  EXPECT_TRUE(disk->VolumeMismatch);
  EXPECT_TRUE(disk->MismatchAccepted);
  // ISO 9660 descriptors start at sector 16, byte 32768.
  EXPECT_EQ(disk->PrimaryOffset, 16 * 2048);
  EXPECT_EQ(disk->ApplicationId, "MASTERING APP");
  EXPECT_EQ(drives.QuestionsAsked, 1);
  EXPECT_EQ(drives.LastQuestionCaption, "Logical structure of CD-ROM in drive /dev/sr0 is invalid");
  EXPECT_NE(drives.LastQuestionText.find("ID:\rMASTERING APP\r"), std::string::npos);
  EXPECT_NE(drives.LastQuestionText.find("because last 4 KB of the image"), std::string::npos);

  // Without the question (any caller but capture) the mismatch is only recorded.
  auto quiet = drives.Create("/dev/sr0", /*ask=*/false);
  EXPECT_TRUE(quiet->VolumeMismatch);
  EXPECT_FALSE(quiet->MismatchAccepted);
  // Still 1, from the first Create.
  EXPECT_EQ(drives.QuestionsAsked, 1);
}

TEST_F(CdVolume, AVolumeFillingTheDriveChangesNothing) {
  drives.Add("/dev/sr0", TDriveType::CdRom, iso_, 2048);
  auto disk = drives.Create("/dev/sr0", true);
  EXPECT_EQ(disk->SectorCount, std::int64_t(iso_.size() / 2048));
  EXPECT_FALSE(disk->VolumeMismatch);
  EXPECT_EQ(drives.QuestionsAsked, 0);
}

TEST_F(CdVolume, WithoutAPrimaryDescriptorThePresetSizeStands) {
  // Blank descriptors, a terminator before any primary one, unreadable descriptor sectors.
  std::vector<std::uint8_t> terminated(300 * 2048);
  // Type 255 in a descriptor's first byte ends the descriptor set.
  terminated[16 * 2048] = 255;
  auto& unreadable = drives.Add("/dev/sr2", TDriveType::CdRom, iso_, 2048);
  for (std::int64_t s = 16; s < 300; ++s) unreadable.Medium->UnreadableSectors.insert(s);
  drives.Add("/dev/sr0", TDriveType::CdRom, std::vector<std::uint8_t>(300 * 2048), 2048);
  drives.Add("/dev/sr1", TDriveType::CdRom, terminated, 2048);
  for (const char* name : {"/dev/sr0", "/dev/sr1", "/dev/sr2"}) {
    SCOPED_TRACE(name);
    auto disk = drives.Create(name);
    EXPECT_EQ(disk->SectorSize, 2048);
    // The preset 271 stays, although the first two drives hold 300 sectors.
    EXPECT_EQ(disk->HeaderSectorCount, 271);
    EXPECT_EQ(disk->ErrorDesc.Number, 1);  // the base open's error, nothing of the probe
    // -1 means that no primary descriptor was found.
    EXPECT_EQ(disk->PrimaryOffset, -1);
  }
}

TEST_F(CdVolume, AVolumeSpaceSizeOfZeroIsError19) {
  std::vector<std::uint8_t> device = iso_;
  // The size is stored twice, as four little-endian bytes and then four big-endian ones; clearing
  // both gives 0 whichever is read.
  std::fill_n(device.begin() + 16 * 2048 + 80, 8, 0);  // both halves of the volume space size
  drives.Add("/dev/sr0", TDriveType::CdRom, device, 2048);
  auto disk = drives.Create("/dev/sr0");
  // A primary descriptor that states no size is an error, unlike a missing one, which leaves the
  // preset.
  EXPECT_EQ(disk->ErrorDesc.Number, 19);
  EXPECT_TRUE(disk->ErrorDesc.Internal);
}

}  // namespace
}  // namespace vel
