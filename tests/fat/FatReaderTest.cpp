// Boot sector recognition and geometry, names and records, loading events, and
// damage, each on a real image made by mkfs.fat and mtools and patched where needed.
#include <gtest/gtest.h>

#include "common/Text.h"
#include "tests/fat/FatSupport.h"

namespace vel::test {
namespace {

// A 1.44 MB floppy with a label, a long name, a case-flag name and a folder.
std::string MakeFloppy(const TempDir& dir, const std::string& label = "MYDISK") {
  const std::string image = dir / "floppy.img";
  MakeFat(image, "-F 12" + (label.empty() ? std::string() : " -n " + label), 1440);
  MakeHostFile(dir / "Quarterly report.txt", 1536);
  MakeHostFile(dir / "readme.txt", 3);
  Mtools(image, "mcopy " + Quote(dir / "Quarterly report.txt") + " " + Quote(dir / "readme.txt") + " ::/");
  Mtools(image, "mmd ::/Folder ::/Folder/Inner");
  return image;
}

TEST(FatBootSector, FloppyGeometryAndFat12Decoding) {
  TempDir dir;
  const std::string image = MakeFloppy(dir);
  auto fat = OpenFat(image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->FatType, FatKind::Fat12);
  EXPECT_EQ(fat->MediaKind, DriveFloppy35);
  EXPECT_EQ(fat->FileSystemName, "FAT12   ");
  EXPECT_EQ(fat->SectorCount, 2880);
  EXPECT_EQ(fat->Fat.size(), 2880u);  // min(9 × 512 × 2 / 3, 2880)
  EXPECT_EQ(fat->BlockOffset(0), 9728);
  EXPECT_EQ(fat->BlockOffset(2), 16896);
  EXPECT_EQ(fat->NextCluster(2879), fat->Fat[2879]);
  EXPECT_EQ(fat->NextCluster(2880), -1);
  EXPECT_EQ(fat->NextCluster(-1), -1);
  EXPECT_EQ(fat->VolumeLabel, "MYDISK");

  Patch(image, std::int64_t(fat->ReservedSectors) * fat->SectorSize, {0xF8, 0xFF, 0xFF});  // FAT entries 0 and 1
  fat = OpenFat(image);
  EXPECT_EQ(fat->Fat[0], 0xFF8u);
  EXPECT_EQ(fat->Fat[1], 0xFFFu);
  EXPECT_TRUE(fat->IsEndOfChain(0xFF8));
  EXPECT_TRUE(fat->IsEndOfChain(0xFFF));
  EXPECT_FALSE(fat->IsEndOfChain(0xFF7));
}

TEST(FatBootSector, Fat16Geometry) {
  TempDir dir;
  const std::string image = dir / "fat16.img";
  ASSERT_TRUE(MakeFat(image, "-F 16 -a -s 4 -r 512 -R 1 -f 2", 16384));
  auto fat = OpenFat(image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->FatType, FatKind::Fat16);
  EXPECT_EQ(fat->MediaKind, DriveHardDisk);
  EXPECT_EQ(fat->ReservedSectors, 1u);
  EXPECT_EQ(fat->RootEntryCount, 512u);
  const std::int64_t root = (1 + 2 * std::int64_t(fat->SectorsPerFat)) * 512;
  EXPECT_EQ(fat->BlockOffset(0), root);
  const std::int64_t rootBytes = 512 * std::int64_t(dirent::Size);  // 512 root entries
  EXPECT_EQ(fat->BlockOffset(2), root + rootBytes);
  EXPECT_EQ(fat->BlockOffset(3), root + rootBytes + 2048);
}

// The FAT12/16 acceptance rules, on a patched floppy boot sector.
TEST(FatBootSector, RecognitionRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> patches;
    FatKind type;
  };
  const std::vector<std::uint8_t> blanks(8, ' ');
  const Case cases[] = {
      {"blank type text, media F8: FAT16 by media",
       {{bpb::TypeText, blanks}, {bpb::Media, {bpb::HardDiskMedia}}},
       FatKind::Fat16},
      {"no FAT text, no 55 AA, media F0 with 224 roots",
       {{bpb::TypeText, {'X', 'X', 'X'}}, {bpb::BootMark, {0, 0}}},
       FatKind::Fat12},
      {"no jump opcode", {{bpb::Jump, {0xE9}}}, FatKind::None},
      {"zero bytes per sector", {{bpb::BytesPerSector, {0, 0}}}, FatKind::None},
      {"zero sectors per cluster", {{bpb::SectorsPerCluster, {0}}}, FatKind::None},
      {"sector size not a power of two", {{bpb::BytesPerSector, {0x01, 0x02}}}, FatKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = MakeFloppy(dir);
    for (const auto& [offset, bytes] : c.patches) Patch(image, offset, bytes);
    // Opened directly: without 0x55 0xAA the detection would not pick the file.
    auto fat = std::make_unique<velDiskImageFAT>();
    fat->Open(image);
    EXPECT_TRUE(fat->IsOpen);
    EXPECT_EQ(fat->FatType, c.type);
    if (c.type == FatKind::None) {
      EXPECT_EQ(fat->GetRoot()->Count(), 0);
      EXPECT_FALSE(fat->Loading);
    } else {
      EXPECT_NE(fat->GetRoot()->FindEntry(u"Quarterly report.txt"), nullptr);
    }
  }
}

// mkfs.fat leaves the sector after FSInfo zero: the volume must still open. Without
// the FSInfo signature it is not taken up.
TEST(FatBootSector, Fat32FsInfo) {
  TempDir dir;
  const std::string image = dir / "fat32.img";
  ASSERT_TRUE(MakeFat(image, "-F 32 -s 1", 40000));
  MakeHostFile(dir / "file.txt", 100);
  Mtools(image, "mcopy " + Quote(dir / "file.txt") + " ::/");
  const auto bytes = ReadBytes(image);
  // The trail of the sector after FSInfo (sector 2 of 512 bytes).
  const auto trail = bytes.begin() + 2 * bpb::Size + fsinfo::TrailSignature;
  ASSERT_EQ(std::vector<std::uint8_t>(trail, trail + 4), std::vector<std::uint8_t>(4, 0));
  auto fat = OpenFat(image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->FatType, FatKind::Fat32);
  EXPECT_EQ(fat->MediaKind, DriveHardDisk);
  EXPECT_EQ(fat->FileSystemName, "FAT32   ");
  EXPECT_NE(fat->GetRoot()->FindEntry(u"file.txt"), nullptr);
  const std::size_t lead = bpb::Size + fsinfo::LeadSignature;  // FSInfo is sector 1
  EXPECT_EQ(std::string(fat->Fat32BootSectors.begin() + lead, fat->Fat32BootSectors.begin() + lead + 4), "RRaA");

  Patch(image, lead, {'X'});
  fat = OpenFat(image);
  ASSERT_TRUE(fat);
  EXPECT_TRUE(fat->IsOpen);
  EXPECT_EQ(fat->FatType, FatKind::None);
  EXPECT_EQ(fat->GetRoot()->Count(), 0);
}

TEST(FatNames, LongShortAndOemNames) {
  TempDir dir;
  const std::string image = MakeFloppy(dir);
  auto fat = OpenFat(image);
  velDiskImageFile* quarterly = Find(*fat, u"Quarterly report.txt");
  ASSERT_NE(quarterly, nullptr);
  EXPECT_EQ(quarterly->ShortName(), "QUARTE~1.TXT");
  // The record offset is that of the first of its two long-name records.
  const std::uint32_t at = quarterly->RecordOffset;
  EXPECT_EQ(at % dirent::Size, 0u);
  EXPECT_GE(std::int64_t(at), fat->BlockOffset(0));  // block 0: the FAT12/16 root region
  const auto bytes = ReadBytes(image);
  EXPECT_EQ(bytes[at + lfn::Sequence], lfn::LastMark | 2);
  EXPECT_EQ(bytes[at + lfn::Attributes], lfn::AttributeValue);
  const auto shortName = bytes.begin() + at + 2 * dirent::Size + dirent::Name;
  EXPECT_EQ(std::string(shortName, shortName + dirent::ShortNameWidth), "QUARTE~1TXT");
  // readme.txt is stored README.TXT with the lower-case flags and no long name.
  velDiskImageFile* readme = Find(*fat, u"readme.txt");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->ShortName(), "README.TXT");
  const std::uint32_t readmeAt = readme->RecordOffset;

  // A first byte 0x05 stands for 0xE5 (σ in code page 437); 0x81 is ü.
  Patch(image, readmeAt + dirent::Name, {dirent::E5Stand, 0x81});
  fat = OpenFat(image);
  velDiskImageFile* oem = Find(*fat, u"σüadme.txt");
  ASSERT_NE(oem, nullptr);
  EXPECT_EQ(oem->ShortName(), OemToUtf8("\xE5\x81"
                                        "ADME.TXT"));

  // Short names without extension, and with an extension only.
  Patch(image, readmeAt + dirent::Name, {'N', 'O', 'E', 'X', 'T', ' ', ' ', ' ', ' ', ' ', ' ', 0x20, 0});
  fat = OpenFat(image);
  EXPECT_NE(Find(*fat, u"NOEXT"), nullptr);
  Patch(image, readmeAt + dirent::Name, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'E', 'X', 'T', 0x20, 0});
  fat = OpenFat(image);
  EXPECT_NE(Find(*fat, u".EXT"), nullptr);
}

// Orphaned or broken long-name runs do not name the record after them.
TEST(FatNames, LongNameRunsThatDoNotBelong) {
  struct Case {
    const char* name;
    std::int64_t offsetFromRun;
    std::vector<std::uint8_t> bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"short name changed by a program without long names",
       2 * dirent::Size + dirent::Name,
       {'O', 'T', 'H', 'E', 'R', ' ', ' ', ' '},
       u"OTHER.TXT"},
      {"first long-name record deleted", lfn::Sequence, {dirent::Deleted}, u"QUARTE~1.TXT"},
      {"second long-name record deleted", dirent::Size + lfn::Sequence, {dirent::Deleted}, u"QUARTE~1.TXT"},
      {"checksum of one record differs", dirent::Size + lfn::Checksum, {0x00}, u"QUARTE~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string image = MakeFloppy(dir);
    const std::uint32_t run = Find(*OpenFat(image), u"Quarterly report.txt")->RecordOffset;
    Patch(image, run + c.offsetFromRun, c.bytes);
    auto fat = OpenFat(image);
    velDiskImageFile* entry = Find(*fat, c.expected);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Find(*fat, u"Quarterly report.txt"), nullptr);
    EXPECT_EQ(entry->Size, 1536);
  }
}

TEST(FatNames, VolumeLabelComesFromTheRootRecord) {
  TempDir dir;
  std::string image = MakeFloppy(dir, "ELEVENCHARS");
  auto fat = OpenFat(image);
  EXPECT_EQ(fat->VolumeLabel, "ELEVENCHARS");
  // The root's label record deleted: no label, although the boot sector holds one.
  const auto bytes = ReadBytes(image);
  const std::int64_t root = fat->BlockOffset(0);  // the FAT12/16 root region
  for (std::int64_t at = root; at < root + fat->RootEntryCount * std::int64_t(dirent::Size); at += dirent::Size)
    if (bytes[std::size_t(at) + dirent::Attributes] == AttrVolumeLabel) Patch(image, at, {dirent::Deleted});
  fat = OpenFat(image);
  EXPECT_EQ(fat->VolumeLabel, "");
  const auto label = fat->BootSector.begin() + bpb::VolumeLabel;
  EXPECT_EQ(std::string(label, label + bpb::LabelWidth), "ELEVENCHARS");
}

TEST(FatNames, ImpossibleDateBecomes1980) {
  TempDir dir;
  const std::string image = MakeFloppy(dir);
  const std::uint32_t at = Find(*OpenFat(image), u"readme.txt")->RecordOffset;
  Patch(image, at + dirent::ModifiedDate, {0xA0, 0x51});  // month 13
  Patch(image, at + dirent::CreatedDate, {0x00, 0x00});   // no creation date
  auto fat = OpenFat(image);
  velDiskImageFile* readme = Find(*fat, u"readme.txt");
  EXPECT_EQ(readme->Modified(), DefaultEntryDate());
  EXPECT_EQ(readme->Created(), DefaultEntryDate());
  EXPECT_FALSE(readme->Damaged);
}

TEST(FatLoading, EventsInOrderAndCancel) {
  TempDir dir;
  const std::string image = MakeFloppy(dir);
  std::vector<int> stages;
  int ends = 0;
  auto fat = std::make_unique<velDiskImageFAT>();
  fat->OnLoadStage = [&](velDiskImage&, bool&, int stage, velDiskImageFile*) { stages.push_back(stage); };
  fat->OnLoadEnd = [&](velDiskImage&) { ++ends; };
  fat->Open(image);
  ASSERT_GE(stages.size(), 6u);
  EXPECT_EQ(std::vector<int>(stages.begin(), stages.begin() + 4), (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(stages.back(), 4);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(fat->GetRoot()->Incomplete);

  // Cancel at each stage: the end event still arrives, the tree is partial.
  for (const int cancelAt : {1, 2, 3}) {
    SCOPED_TRACE(cancelAt);
    stages.clear();
    ends = 0;
    fat = std::make_unique<velDiskImageFAT>();
    fat->OnLoadStage = [&](velDiskImage&, bool& abort, int stage, velDiskImageFile*) {
      stages.push_back(stage);
      if (stage == cancelAt && stages.size() > 6) abort = true;
      if (stage == cancelAt && cancelAt < 3) abort = true;
    };
    fat->OnLoadEnd = [&](velDiskImage&) { ++ends; };
    fat->Open(image);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(fat->Aborted);
    EXPECT_TRUE(fat->GetRoot()->Incomplete);
    EXPECT_FALSE(fat->Loading);
    EXPECT_EQ(Find(*fat, u"Folder\\Inner"), nullptr);
  }
}

}  // namespace
}  // namespace vel::test
