// Damaged byte ranges of real images (mkfs.fat and mtools, xorriso, sfdisk) named
// by what they hit. Where a file lies comes from the tools (mshowfat, xorriso's
// report_lba), not from the reader under test.
#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "common/ByteReader.h"
#include "fat/FatLayout.h"
#include "image/DamageReport.h"
#include "image/FileFormats.h"
#include "iso/IsoLayout.h"
#include "iso/Zisofs.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

// Data bytes in one CD block. File offsets count in these even when the image stores longer raw
// sectors.
constexpr std::int64_t kCdBlock = 2048;

// A file of size bytes that does not compress: a tool never stores it sparse.
void WriteNoise(const std::string& path, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // A fixed start value gives the same bytes in each run. It must not be zero, because shifts and
  // exclusive-ors would then yield zeros for ever.
  std::uint32_t x = 2463534242u;
  for (std::uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = std::uint8_t(x);
  }
  test::WriteBytes(path, bytes);
}

// Returns the first hit whose kind and path both match exactly; the default path finds hits that
// carry none. The pointer leads into the report, so the report has to outlive it.
const TDamageHit* FindHit(const TDamageReport& report, TAreaKind kind, const std::string& path = {}) {
  for (const TDamageHit& h : report.Hits)
    if (h.Kind == kind && h.Path == path) return &h;
  return nullptr;
}

// One line per hit, used as the trace text that shows the whole report when a check fails.
std::string Describe(const TDamageReport& report) {
  std::string text;
  for (const TDamageHit& h : report.Hits) text += DamageHitText(h) + "\n";
  return text;
}

// Clusters of a FAT file as mshowfat prints them: "::/a.bin <4-140> <150>".
std::vector<std::int64_t> ClustersOf(const std::string& image, const std::string& path) {
  // The image name may end in "@@" and a byte offset, which mtools takes as the start of a
  // partition inside the file.
  const std::string out = test::Capture("MTOOLS_SKIP_CHECK=1 mshowfat -i " + Quote(image) + " " + Quote("::/" + path));
  std::vector<std::int64_t> clusters;
  static const std::regex kRun("<([0-9]+)(-([0-9]+))?>");
  for (std::sregex_iterator it(out.begin(), out.end(), kRun), end; it != end; ++it) {
    const std::int64_t first = std::stoll((*it)[1]);
    // A run of one cluster has no third group, so it starts and ends at the same number. "<4-140>
    // <150>" gives 137 clusters and then one more, in file order, so index n is the n-th cluster
    // of the file counted from 0.
    const std::int64_t last = (*it)[3].matched ? std::stoll((*it)[3]) : first;
    for (std::int64_t c = first; c <= last; ++c) clusters.push_back(c);
  }
  return clusters;
}

// Geometry of a FAT12/16 volume from its boot sector.
struct FatGeometry {
  // All values are bytes. The starts count from the beginning of the image, partition offset
  // included, so they can be used directly as damage offsets.
  std::int64_t sector, cluster, fatStart, fatBytes, rootStart, dataStart;
};

// Adds up the regions in the order they lie on the volume. With 512-byte sectors, 1 reserved
// sector, two FATs of 9 sectors and 224 root entries, the FATs start at 512, the root folder at
// 512 + 2 * 4608 = 9728 and the data at 9728 + 224 * 32 = 16896. The image must reach at least
// bpb::Size bytes past offset.
FatGeometry ReadGeometry(const std::string& image, std::int64_t offset = 0) {
  const auto bytes = test::ReadBytes(image);
  std::array<std::uint8_t, bpb::Size> boot{};
  std::copy_n(bytes.begin() + offset, boot.size(), boot.begin());
  FatGeometry g{};
  g.sector = ReadLE16<bpb::BytesPerSector>(boot);
  g.cluster = g.sector * ReadU8<bpb::SectorsPerCluster>(boot);
  g.fatStart = offset + g.sector * ReadLE16<bpb::ReservedSectors>(boot);
  g.fatBytes = g.sector * ReadLE16<bpb::SectorsPerFat16>(boot);
  g.rootStart = g.fatStart + ReadU8<bpb::FatCount>(boot) * g.fatBytes;
  g.dataStart = g.rootStart + ReadLE16<bpb::RootEntries>(boot) * std::int64_t(dirent::Size);
  return g;
}

// One hit a report must contain. Its ranges count from the start of the area named, such as the
// first byte of a file, and not from the start of the image.
struct Expect {
  TAreaKind kind;
  std::string path;
  TAreaRisk risk;
  std::vector<TByteRange> ranges;  // checked when not empty
};

// Requires the expected hits but allows others beside them, so a case lists only what it is about.
// The order of hits does not matter, while the order of ranges within a hit does. A failed ASSERT
// leaves this function only, and the caller goes on with its next case.
void Check(const TDamageReport& report, const std::vector<Expect>& expected, bool lost) {
  SCOPED_TRACE(Describe(report));
  for (const Expect& e : expected) {
    SCOPED_TRACE(std::string(AreaKindText(e.kind)) + " " + e.path);
    const TDamageHit* hit = FindHit(report, e.kind, e.path);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Risk, e.risk);
    if (!e.ranges.empty()) {
      // The counts must agree before the loop indexes both lists.
      ASSERT_EQ(hit->Ranges.size(), e.ranges.size());
      for (std::size_t i = 0; i < e.ranges.size(); ++i) {
        EXPECT_EQ(hit->Ranges[i].Start, e.ranges[i].Start);
        EXPECT_EQ(hit->Ranges[i].Size, e.ranges[i].Size);
      }
    }
  }
  // The overall verdict is compared even when the hits match, since it sums up the hits that the
  // case did not list too.
  EXPECT_EQ(report.AnythingLost(), lost);
}

// The floppy is built once for the suite and its tests only read it. A test that has to alter an
// image should work on a copy, as the two-extent CD test does.
class FatDamageReport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    image_ = *dir_ / "floppy.img";
    WriteNoise(*dir_ / "big.bin", 70000);
    test::WriteText(*dir_ / "small.txt", "hello");
    // The commands are chained with &&, so the first failure stops the rest. The export reaches
    // the mtools calls because they run in the same shell.
    test::Run("mkfs.fat -C " + Quote(image_) + " 1440 >/dev/null && export MTOOLS_SKIP_CHECK=1 && mmd -i " +
              Quote(image_) + " ::/Docs && mcopy -i " + Quote(image_) + " " + Quote(*dir_ / "small.txt") +
              " ::/ && mcopy -i " + Quote(image_) + " " + Quote(*dir_ / "big.bin") + " ::/Docs/");
  }
  static void TearDownTestSuite() { delete dir_; }
  static test::TempDir* dir_;
  static std::string image_;
};
test::TempDir* FatDamageReport::dir_ = nullptr;
std::string FatDamageReport::image_;

TEST_F(FatDamageReport, NamesWhatEachRangeHits) {
  const FatGeometry g = ReadGeometry(image_);
  const auto big = ClustersOf(image_, "Docs/big.bin");
  const auto small = ClustersOf(image_, "small.txt");
  const auto docs = ClustersOf(image_, "Docs");
  // 70000 bytes in 512-byte clusters take 136 full ones and a part, 137 in all. The count is
  // asserted first because the cases index up to big[136].
  ASSERT_EQ(big.size(), 137u);
  ASSERT_EQ(small.size(), 1u);
  ASSERT_FALSE(docs.empty());
  // FAT numbers its data clusters from 2, so cluster 2 lies at dataStart itself.
  auto at = [&](std::int64_t cluster) { return g.dataStart + (cluster - 2) * g.cluster; };
  // With 512-byte clusters this is 70000 - 69632 = 368, which leaves 144 bytes of slack.
  const std::int64_t lastData = 70000 - 136 * g.cluster;  // bytes in the last cluster
  // Damaged ranges are image offsets, while expected ones are offsets within the area hit: damage
  // 10 bytes into the file's fourth cluster comes back at 3 * 512 + 10 = 1546. For the FAT, a
  // sector is lost only when the same offset is hit in both copies, because either copy can
  // replace the other. Cases with an empty range list check only the kind, path and risk.
  const struct {
    const char* name;
    std::vector<TByteRange> damaged;
    std::vector<Expect> expected;
    bool lost;
  } cases[] = {
      {"second cluster of a file",
       {{at(big[1]), g.cluster}},
       {{TAreaKind::File, "Docs/big.bin", TAreaRisk::Lost, {{g.cluster, g.cluster}}}},
       true},
      {"two pieces of a file, one of them its last cluster with slack",
       {{at(big[3]) + 10, 20}, {at(big[136]), g.cluster}},
       {{TAreaKind::File, "Docs/big.bin", TAreaRisk::Lost, {{3 * g.cluster + 10, 20}, {136 * g.cluster, lastData}}},
        {TAreaKind::Slack, "Docs/big.bin", TAreaRisk::Harmless, {}}},
       true},
      {"slack after a small file",
       {{at(small[0]) + 5, g.cluster - 5}},
       {{TAreaKind::Slack, "small.txt", TAreaRisk::Harmless, {}}},
       false},
      {"free cluster", {{at(2000), g.cluster}}, {{TAreaKind::FreeClusters, "", TAreaRisk::Harmless, {}}}, false},
      {"folder", {{at(docs[0]), 32}}, {{TAreaKind::Folder, "Docs", TAreaRisk::Lost, {{0, 32}}}}, true},
      {"fixed root folder",
       {{g.rootStart + 512, 512}},
       {{TAreaKind::RootRegion, "/", TAreaRisk::Lost, {{512, 512}}}},
       true},
      {"boot sector", {{0, 1}}, {{TAreaKind::BootSector, "", TAreaRisk::Lost, {{0, 1}}}}, true},
      {"FAT copy 2 alone is survivable",
       {{g.fatStart + g.fatBytes + 512, 512}},
       {{TAreaKind::FatCopy, "", TAreaRisk::Survivable, {{512, 512}}}},
       false},
      {"the same bytes of both FAT copies are lost",
       {{g.fatStart + 512, 512}, {g.fatStart + g.fatBytes + 512, 512}},
       {{TAreaKind::FatCopy, "", TAreaRisk::Lost, {{512, 512}}}},
       true},
      {"different bytes of both FAT copies survive",
       {{g.fatStart, 512}, {g.fatStart + g.fatBytes + 512, 512}},
       {{TAreaKind::FatCopy, "", TAreaRisk::Survivable, {}}},
       false},
  };
  // One opened image serves all the cases, so a report must not depend on those made before it.
  auto image = OpenDiskImage(image_);
  ASSERT_TRUE(image && image->IsOpen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TDamageReport report = ReportDamage(*image, c.damaged);
    EXPECT_TRUE(report.ReaderCanTell);
    Check(report, c.expected, c.lost);
    // The FAT copy hits carry their copy's name, not a path.
    for (const TDamageHit& h : report.Hits) {
      // Hits of other kinds pass by the first condition, so only FAT copies have their name
      // checked.
      EXPECT_TRUE(h.Kind != TAreaKind::FatCopy || h.Name == "FAT copy 1" || h.Name == "FAT copy 2") << h.Name;
    }
  }
}

// A map that does not fit the image: ranges past its end, sizes near the limits of
// the numbers, thousands of tiny pieces. The report stays bounded and says what it can.
TEST_F(FatDamageReport, HostileRangesStayBounded) {
  auto image = OpenDiskImage(image_);
  ASSERT_TRUE(image && image->IsOpen);
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The first range has 10 bytes inside the image and ends at max - 10; the second ends exactly at
  // max, so neither sum overflows. The third ends at -50, wholly before the image, and the last is
  // empty.
  std::vector<TByteRange> damaged = {
      {image->FileSize - 10, max - image->FileSize}, {max - 5, 5}, {-100, 50}, {4096, 0}};
  // One-byte pieces three bytes apart leave gaps of two, so they cannot be joined into fewer
  // ranges. They run from 40000 to 99997, well inside the floppy.
  for (std::int64_t k = 0; k < 20000; ++k) damaged.push_back({40000 + 3 * k, 1});
  const TDamageReport report = ReportDamage(*image, damaged);
  const TDamageHit* past = FindHit(report, TAreaKind::PastImageEnd);
  ASSERT_NE(past, nullptr);
  EXPECT_EQ(past->Risk, TAreaRisk::Unknown);
  // Bytes past the end have an unknown risk, and the report still has to say that something may be
  // lost.
  EXPECT_TRUE(report.AnythingLost());
  std::int64_t bytes = 0;
  for (const TDamageHit& h : report.Hits) bytes += h.Bytes;
  // On this image the hits have to add up to the total, so a byte dropped or counted under two
  // areas would break the sum.
  EXPECT_EQ(bytes, report.DamagedBytes);
}

TEST(DamageReport, AnImageNoReaderTakesIsNotExamined) {
  test::TempDir dir;
  test::WriteBytes(dir / "plain.bin", std::vector<std::uint8_t>(8192, 0x5A));
  // Opened directly rather than through OpenDiskImage, so no reader is chosen and the geometry is
  // set by hand: 16 sectors of 512 bytes cover the 8192 bytes.
  velDiskImage image;
  image.Open(dir / "plain.bin");
  image.SectorSize = 512;
  image.SectorCount = 16;
  const TDamageReport report = ReportDamage(image, {{1024, 512}});
  EXPECT_FALSE(report.ReaderCanTell);
  ASSERT_NE(FindHit(report, TAreaKind::NotExamined), nullptr);
  // Damage that could not be examined counts as a loss, so the verdict never sounds better than
  // what is known.
  EXPECT_TRUE(report.AnythingLost());
}

// FAT32 keeps a backup of its boot sector: one of the two lost is survivable.
TEST(DamageReport, Fat32BootSectorAndItsBackup) {
  test::TempDir dir;
  const std::string image = dir / "fat32.img";
  // The size of 40000 is in KiB, and -F 32 asks for FAT32 instead of leaving the choice to the
  // tool. The sbin folders are added because mkfs.fat is often not on a user's PATH.
  ASSERT_TRUE(test::Run("PATH=$PATH:/usr/sbin:/sbin mkfs.fat -F 32 -C " + Quote(image) + " 40000"));
  const auto bytes = test::ReadBytes(image);
  std::array<std::uint8_t, bpb::Size> boot{};
  std::copy_n(bytes.begin(), boot.size(), boot.begin());
  const std::int64_t sector = ReadLE16<bpb::BytesPerSector>(boot);
  // The boot sector stores sector numbers, which become byte offsets here: sector 6 of 512 bytes
  // would be 3072.
  const std::int64_t backup = ReadLE16<bpb::BackupBootSector>(boot) * sector;
  const std::int64_t fsInfo = ReadLE16<bpb::FsInfoSector>(boot) * sector;
  // A zero would mean that no backup exists, and the backup cases below would then damage the boot
  // sector itself.
  ASSERT_GT(backup, 0);
  auto opened = OpenDiskImage(image);
  ASSERT_TRUE(opened && opened->IsOpen);
  // Damage to one of the two sectors is survivable. When the same bytes are hit in both, neither
  // can supply them and the boot sector is lost. FSInfo is survivable even when its whole sector
  // is gone.
  const struct {
    const char* name;
    std::vector<TByteRange> damaged;
    std::vector<Expect> expected;
    bool lost;
  } cases[] = {
      {"boot sector alone", {{0, sector}}, {{TAreaKind::BootSector, "", TAreaRisk::Survivable, {}}}, false},
      {"backup alone", {{backup + 100, 1}}, {{TAreaKind::BackupBootSector, "", TAreaRisk::Survivable, {}}}, false},
      {"both", {{10, 20}, {backup + 10, 20}}, {{TAreaKind::BootSector, "", TAreaRisk::Lost, {{10, 20}}}}, true},
      {"FSInfo", {{fsInfo, sector}}, {{TAreaKind::FsInfo, "", TAreaRisk::Survivable, {}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Check(ReportDamage(*opened, c.damaged), c.expected, c.lost);
  }
}

// A hard disk with an MBR and a FAT16 partition: the file's clusters are found
// through the partition, and bytes before it are not called harmless.
TEST(DamageReport, PartitionedDiskMapsThroughThePartition) {
  test::TempDir dir;
  const std::string disk = dir / "disk.img";
  // The partition starts at 1,048,576 bytes. This must agree with the start given to sfdisk and
  // the offset given to mkfs.fat, both of which count 512-byte sectors.
  constexpr std::int64_t kStart = 2048 * 512;
  WriteNoise(dir / "big.bin", 70000);
  // The partition's 20480 sectors are 10 MiB, the same as the 10240 KiB given to mkfs.fat. It ends
  // at 11 MiB, inside the 12 MiB disk. The table is written before the partition is formatted and
  // filled.
  ASSERT_TRUE(test::Run("truncate -s 12M " + Quote(disk) +
                        " && printf 'label: dos\\nstart=2048, size=20480, type=6\\n' |"
                        " PATH=$PATH:/usr/sbin:/sbin sfdisk -q " +
                        Quote(disk) + " && PATH=$PATH:/usr/sbin:/sbin mkfs.fat -F 16 --offset 2048 " + Quote(disk) +
                        " 10240 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " +
                        Quote(disk + "@@" + std::to_string(kStart)) + " " + Quote(dir / "big.bin") + " ::/"));
  // With the partition's offset passed in, the geometry holds positions on the whole disk, and the
  // cluster offset below needs no further shift.
  const FatGeometry g = ReadGeometry(disk, kStart);
  const auto big = ClustersOf(disk + "@@" + std::to_string(kStart), "big.bin");
  ASSERT_GT(big.size(), 2u);
  auto image = OpenDiskImage(disk);
  ASSERT_TRUE(image && image->IsOpen && image->HoldsFileSystem());
  const std::int64_t second = g.dataStart + (big[1] - 2) * g.cluster;
  // The ranges are given out of order, with the file's before the one at the start of the disk.
  // The 100 bytes begin at the file's second cluster, so they are expected at file offset
  // g.cluster.
  const TDamageReport report = ReportDamage(*image, {{second, 100}, {0, 512}});
  Check(report,
        {{TAreaKind::File, "big.bin", TAreaRisk::Lost, {{g.cluster, 100}}},
         {TAreaKind::PartitionTable, "", TAreaRisk::Unknown, {}}},
        true);
}

// A Joliet and Rock Ridge CD: file blocks as xorriso reports them.
class CdDamageReport : public ::testing::Test {
protected:
  // The tree has one folder and two files, stored once but listed under both Rock Ridge and Joliet
  // names. The tests take block positions from the finished image, so they do not rely on where
  // xorriso puts a file.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string tree = *dir_ / "tree";
    test::Run("mkdir -p " + Quote(tree + "/d"));
    WriteNoise(tree + "/d/big.bin", 70000);
    test::WriteText(tree + "/small.txt", "hello");
    image_ = *dir_ / "cd.iso";
    test::Run("xorriso -as mkisofs -quiet -R -J -o " + Quote(image_) + " " + Quote(tree));
  }
  static void TearDownTestSuite() { delete dir_; }
  // First block of a file by xorriso's report_lba.
  static std::int64_t Lba(const std::string& path) {
    const std::string out =
        test::Capture("xorriso -indev " + Quote(image_) + " -find " + Quote(path) + " -exec report_lba -- 2>/dev/null");
    std::smatch m;
    // The first number on the line is skipped and the second, the start block, is captured. No
    // match gives -1, which the callers' checks against 16 turn down.
    static const std::regex kLine("File data lba: *[0-9]+ *, *([0-9]+) *,");
    return std::regex_search(out, m, kLine) ? std::stoll(m[1]) : -1;
  }
  static test::TempDir* dir_;
  static std::string image_;
};
test::TempDir* CdDamageReport::dir_ = nullptr;
std::string CdDamageReport::image_;

TEST_F(CdDamageReport, NamesWhatEachRangeHits) {
  const std::int64_t big = Lba("/d/big.bin"), small = Lba("/small.txt");
  // Blocks 0 to 15 are the system area and block 16 holds the primary volume descriptor, so file
  // data must come later.
  ASSERT_GT(big, 16);
  ASSERT_GT(small, 16);
  // The file's 70000 bytes fill 34 blocks, 69632 bytes, and put 368 in the next. Damage to all of
  // block big + 34 therefore splits into 368 lost bytes and 1680 of harmless slack. The small file
  // has 5 bytes, so damage from byte 5 on touches none of it.
  const struct {
    const char* name;
    std::vector<TByteRange> damaged;
    std::vector<Expect> expected;
    bool lost;
  } cases[] = {
      {"second block of a file",
       {{(big + 1) * kCdBlock, kCdBlock}},
       {{TAreaKind::File, "d/big.bin", TAreaRisk::Lost, {{kCdBlock, kCdBlock}}}},
       true},
      {"last block of a file and its slack",
       {{(big + 34) * kCdBlock, kCdBlock}},
       {{TAreaKind::File, "d/big.bin", TAreaRisk::Lost, {{34 * kCdBlock, 70000 - 34 * kCdBlock}}},
        {TAreaKind::Slack, "d/big.bin", TAreaRisk::Harmless, {}}},
       true},
      {"slack of a small file",
       {{small * kCdBlock + 5, 100}},
       {{TAreaKind::Slack, "small.txt", TAreaRisk::Harmless, {}}},
       false},
      {"primary volume descriptor",
       {{16 * kCdBlock, kCdBlock}},
       {{TAreaKind::VolumeDescriptor, "", TAreaRisk::Lost, {{0, kCdBlock}}}},
       true},
      {"system area", {{0, 512}}, {{TAreaKind::SystemArea, "", TAreaRisk::Survivable, {}}}, false},
  };
  auto image = OpenDiskImage(image_);
  ASSERT_TRUE(image && image->IsOpen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Check(ReportDamage(*image, c.damaged), c.expected, c.lost);
  }
  // Every folder of the root is named, in the Joliet tree and in the ISO 9660 one.
  const TDamageReport everything = ReportDamage(*image, {{0, image->FileSize}});
  int folders = 0;
  // The comparison adds 1 for each folder hit. Two folders, the root and d, in two trees make the
  // four expected at least.
  for (const TDamageHit& h : everything.Hits) folders += h.Kind == TAreaKind::Folder;
  EXPECT_GE(folders, 4) << Describe(everything);
  EXPECT_NE(FindHit(everything, TAreaKind::PathTable), nullptr);
}

// A file in two extents, stored out of order: each extent maps to its own part
// of the data.
TEST_F(CdDamageReport, ExtentsMapPieceByPiece) {
  const std::string path = *dir_ / "two-extents.iso";
  // The records are patched in a copy, because the suite's other tests share the original.
  test::Run("cp " + Quote(image_) + " " + Quote(path));
  std::uint32_t offset = 0, block = 0;
  {
    // The reader is named so that the plain ISO 9660 tree is used. Its record is the one patched
    // below, and its names are in capitals.
    auto image = OpenDiskImage(path, 0, "iso9660");
    ASSERT_TRUE(image && image->IsOpen);
    const velDiskImageFile* big = image->GetRoot()->FindEntry(u"D\\BIG.BIN");
    ASSERT_NE(big, nullptr);
    // Both values are kept as plain numbers because the entry belongs to the image, which is
    // closed at the end of this block, before the file is patched.
    offset = big->RecordOffset;
    block = std::uint32_t(big->FirstBlock);
  }
  auto bytes = test::ReadBytes(path);
  const std::uint8_t length = bytes[offset + dr::Length];
  // A zero length byte ends the records in a block. The second record is written right behind the
  // first, so that space must not hold another one.
  ASSERT_EQ(bytes[offset + length], 0) << "BIG.BIN must be the last record of its folder";
  // ISO 9660 stores these numbers twice, little-endian and then big-endian. 0x01020304 becomes 04
  // 03 02 01 01 02 03 04, and both halves are written so that they agree.
  const auto put32 = [](std::vector<std::uint8_t>& r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    for (int i = 0; i < 4; ++i) r[at + 4 + std::size_t(i)] = std::uint8_t(v >> (8 * (3 - i)));
  };
  // Data bytes 0-2047 in block + 1, bytes 2048-4095 in block.
  std::vector<std::uint8_t> first(bytes.begin() + offset, bytes.begin() + offset + length), second = first;
  // The second record was copied before these changes, so it keeps the original flags. The
  // multi-extent flag on the first says that another record of the same file follows; its absence
  // on the second ends the file.
  put32(first, dr::Extent, block + 1);
  put32(first, dr::DataLength, kCdBlock);
  first[dr::Flags] |= dr::FlagMultiExtent;
  put32(second, dr::Extent, block);
  put32(second, dr::DataLength, kCdBlock);
  first.insert(first.end(), second.begin(), second.end());
  // The two joined records are twice as long as the old one and overwrite the free bytes checked
  // above.
  test::Patch(path, offset, first);
  auto image = OpenDiskImage(path, 0, "iso9660");
  ASSERT_TRUE(image && image->IsOpen);
  // The damage is 10 bytes into the block that now holds the second extent, so it belongs at 2048
  // + 10 = 2058 in the file. A reader that took the extents in disk order would report 10.
  Check(ReportDamage(*image, {{block * kCdBlock + 10, 20}}),
        {{TAreaKind::File, "D/BIG.BIN", TAreaRisk::Lost, {{kCdBlock + 10, 20}}}}, true);
}

// zisofs: a damaged compressed block loses the 32 KiB it inflates to; a damaged
// header or block table loses the whole file.
TEST(DamageReport, ZisofsBlocksMapToTheirUncompressedRanges) {
  test::TempDir dir;
  std::string text;
  // The lines add up to 112,890 bytes, which is three full 32 KiB blocks and part of a fourth. The
  // third block is therefore full, and its range below needs no shortening.
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a compressible text file\n";
  test::Run("mkdir " + Quote(dir / "tree"));
  test::WriteText(dir / "tree/text.txt", text);
  const std::string iso = dir / "z.iso";
  ASSERT_TRUE(test::Run("xorriso -outdev " + Quote(iso) + " -map " + Quote(dir / "tree") +
                        " / -set_filter_r --zisofs / -- >/dev/null 2>&1"));
  const std::string out =
      test::Capture("xorriso -indev " + Quote(iso) + " -find /text.txt -exec report_lba -- 2>/dev/null");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("File data lba: *[0-9]+ *, *([0-9]+) *,")));
  // Start of the compressed file in the image. The block pointers count from here, so it is added
  // to each of them before damage is placed.
  const std::int64_t stored = std::stoll(m[1]) * kCdBlock;
  // The stored file: a 16-byte header, its block size, then the block pointers.
  const auto bytes = test::ReadBytes(iso);
  const std::uint8_t* header = bytes.data() + stored;
  // The header stores the block size as a power of two: 15 stands for 32768.
  const std::int64_t blockBytes = std::int64_t(1) << header[zf::BlockLogAt];
  // The header's length is stored in 4-byte words, so the pointer table begins at that number
  // times 4.
  const std::uint8_t* pointers = header + header[zf::HeaderWordsAt] * 4;
  // Pointer n is where block n starts and pointer n + 1 is where it ends. Two equal pointers would
  // mean a block with no stored bytes, so the pair is checked before a byte inside it is damaged.
  const std::int64_t third = LE32(pointers + 2 * 4), fourth = LE32(pointers + 3 * 4);
  ASSERT_EQ(blockBytes, 32768);
  ASSERT_LT(third, fourth);
  auto image = OpenDiskImage(iso, 0, "rockridge");
  ASSERT_TRUE(image && image->IsOpen);
  const std::int64_t size = std::int64_t(text.size());
  // One damaged byte in the third compressed block costs all it inflates to, file bytes 65536 to
  // 98303.
  Check(ReportDamage(*image, {{stored + third + 1, 1}}),
        {{TAreaKind::File, "text.txt", TAreaRisk::Lost, {{2 * blockBytes, blockBytes}}}}, true);
  // Byte 4 lies in the header, without which no block can be read, so the range is the whole
  // uncompressed size.
  Check(ReportDamage(*image, {{stored + 4, 1}}), {{TAreaKind::File, "text.txt", TAreaRisk::Lost, {{0, size}}}}, true);
}

// An El Torito CD: the boot catalog and the boot image are named beside the
// files that hold them.
TEST(DamageReport, BootCatalogAndBootImage) {
  test::TempDir dir;
  const std::string tree = dir / "tree";
  test::Run("mkdir " + Quote(tree));
  WriteNoise(tree + "/boot.img", 4 * 2048);
  const std::string iso = dir / "boot.iso";
  // The load size counts 512-byte units, so 4 of them cover the first 2048 bytes of the boot
  // image. The 512 bytes damaged below, from offset 100, lie within that part.
  ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -R -J -b boot.img -c boot.cat -no-emul-boot -boot-load-size 4 -o " +
                        Quote(iso) + " " + Quote(tree)));
  // Where the catalog and the boot image lie, as xorriso reports them.
  const std::string out = test::Capture("xorriso -indev " + Quote(iso) + " -report_el_torito plain 2>/dev/null");
  std::smatch m;
  // Both start at -1, so a line missing from the tool's output fails the checks below instead of
  // damaging some other block.
  std::int64_t catalog = -1, bootImage = -1;
  if (std::regex_search(out, m, std::regex("El Torito catalog *: *([0-9]+)"))) catalog = std::stoll(m[1]);
  // The greedy middle part runs up to the last number on the line, which is the block; the earlier
  // columns are skipped.
  if (std::regex_search(out, m, std::regex("El Torito boot img *:.* ([0-9]+)\\s*\\n"))) bootImage = std::stoll(m[1]);
  ASSERT_GT(catalog, 16);
  ASSERT_GT(bootImage, 16);
  auto image = OpenDiskImage(iso);
  ASSERT_TRUE(image && image->IsOpen);
  Check(ReportDamage(*image, {{catalog * kCdBlock, 32}}), {{TAreaKind::BootCatalog, "", TAreaRisk::Lost, {{0, 32}}}},
        true);
  // The same bytes are reported twice, as the boot image and as the file that holds it. Totals
  // over hits can therefore exceed the damaged bytes on a disc like this.
  Check(ReportDamage(*image, {{bootImage * kCdBlock + 100, 512}}),
        {{TAreaKind::BootImage, "", TAreaRisk::Lost, {{100, 512}}},
         {TAreaKind::File, "boot.img", TAreaRisk::Lost, {{100, 512}}}},
        true);
}

// Raw 2352-byte sectors: the file's block is found through the sector layout, and
// the sync and header bytes between sectors hold no data.
TEST_F(CdDamageReport, RawSectorsMapThroughTheirLayout) {
  const std::string raw = *dir_ / "cd.bin";
  test::WrapRawCd(image_, raw);
  const std::int64_t big = Lba("/d/big.bin");
  auto image = OpenDiskImage(raw);
  ASSERT_TRUE(image && image->IsOpen);
  // The offsets below rest on this stride, so a reader that took the file for plain 2048-byte
  // blocks has to fail here first.
  ASSERT_EQ(image->SectorStride, 2352u);
  // Block numbers are the same as in the plain image; only the distance between blocks grows from
  // 2048 to 2352 bytes.
  const std::int64_t sector = (big + 1) * 2352;
  // The block's data starts 16 bytes into the sector, after 12 sync and 4 header bytes, so sector
  // + 16 is file offset 2048. The two ranges touch and come in reverse order, and the report still
  // has to part the file's bytes from the framing.
  const TDamageReport report = ReportDamage(*image, {{sector + 16, 100}, {sector, 16}});
  Check(report,
        {{TAreaKind::File, "d/big.bin", TAreaRisk::Lost, {{kCdBlock, 100}}},
         {TAreaKind::SectorFraming, "", TAreaRisk::Harmless, {}}},
        true);
}

}  // namespace
}  // namespace vel
