// Damaged copies of a volume made by mke2fs -d: an inode, an extent block, a
// folder block or the superblock overwritten. e2fsck -n finds each fault; the
// reader loads the rest, marks what it must with the reason, and everything it
// does not mark extracts exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ByteReader.h"
#include "ext/ExtLayout.h"
#include "image/DamageReport.h"
#include "tests/ext/ExtSupport.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBlock = 1024;

// A file of six pieces with holes between: six extents, more than the inode's
// root holds, so the tree has a block of its own.
void MakeSource(const std::string& root) {
  fs::create_directories(root + "/folder");
  MakeFile(root + "/victim.txt", 3000, 1);
  MakeFile(root + "/keep.bin", 70000, 2);
  for (int i = 0; i < 12; ++i) MakeFile(root + "/folder/file " + std::to_string(i), 100 + std::size_t(i), 10 + i);
  MakeFile(root + "/fragmented.bin", 1024, 3);
  for (int i = 1; i < 6; ++i)
    Run("dd if=" + Quote(root + "/keep.bin") + " of=" + Quote(root + "/fragmented.bin") +
        " bs=1024 count=1 seek=" + std::to_string(i * 64) + " conv=notrunc status=none");
}

// The first block number debugfs prints after key in the answer to request.
std::int64_t BlockAfter(const std::string& image, const std::string& request, const std::string& key) {
  const std::string text = Debugfs(image, request);
  const std::size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
}

struct Case {
  const char* name;
  // Where the damage goes, found on the good image.
  std::int64_t (*offset)(const std::string& image);
  std::vector<std::uint8_t> bytes;
  const char* marked;  // the entry marked, "" for none
  const char* reason;  // part of its reason, or of a volume problem
};

std::vector<std::uint8_t> Garbage(std::size_t size) {
  std::vector<std::uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t(i * 37 + 11);
  return b;
}

const Case kCases[] = {
    {"inode overwritten",
     [](const std::string& image) { return InodeRecordOffset(image, InodeOfPath(image, "victim.txt")); }, Garbage(40),
     "victim.txt", "checksum is wrong"},
    {"extent block zeroed",
     [](const std::string& image) { return BlockAfter(image, "stat /fragmented.bin", "(ETB0):") * kBlock; },
     std::vector<std::uint8_t>(kBlock, 0), "fragmented.bin", "no extent header"},
    {"folder block overwritten",
     [](const std::string& image) { return BlockAfter(image, "blocks /folder", "") * kBlock + 100; }, Garbage(200),
     "folder", "folder block"},
    {"descriptor table overwritten", [](const std::string&) { return 2 * kBlock; }, Garbage(64), "",
     "its backup copy is used"},
    {"superblock zeroed", [](const std::string&) { return ext::sb::PrimaryOffset; },
     std::vector<std::uint8_t>(ext::sb::Size, 0), "", "the backup in group 1 is used"},
};

TEST(ExtDamage, DamagedCopiesLoadMarkAndExtractTheRest) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", good = dir / "good.img";
  MakeSource(source);
  // Two groups of 1 KiB blocks: a backup superblock in group 1.
  ASSERT_TRUE(MakeExt(good, "12M", "-t ext4 -b 1024 -g 8192", source));
  ASSERT_NE(Debugfs(good, "stat /fragmented.bin").find("(ETB0)"), std::string::npos) << "no extent block";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string image = dir / "damaged.img", out = dir / "out";
    fs::remove_all(out);
    fs::copy_file(good, image, fs::copy_options::overwrite_existing);
    const std::int64_t at = c.offset(good);
    ASSERT_GT(at, 0);
    Patch(image, at, c.bytes);

    int code = -1;
    const std::string fsck = Fsck(image, &code);
    EXPECT_NE(code, 0) << "e2fsck finds nothing:\n" << fsck;

    auto volume = OpenExt(image);
    ASSERT_TRUE(volume);
    std::string problems;
    for (const TVolumeProblem& p : volume->Problems()) problems += p.Text() + "\n";
    if (*c.marked) {
      velDiskImageFile* e = FindPath(*volume, c.marked);
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->Damaged);
      EXPECT_NE(std::string(volume->DamageReason(*e)).find(c.reason), std::string::npos) << volume->DamageReason(*e);
    } else {
      EXPECT_NE(problems.find(c.reason), std::string::npos) << problems;
    }
    // The damaged copy exits 1; everything not marked extracts as the source holds it.
    EXPECT_NE(Capture(std::string(VELLICOR_CLI) + " x " + Quote(image) + " " + Quote(out) + " >/dev/null 2>&1", &code),
              "x");
    EXPECT_EQ(code, 1);
    for (const auto& [path, want] : HostTree(source)) {
      if (want.kind != '-') continue;
      SCOPED_TRACE(path);
      velDiskImageFile* e = FindPath(*volume, path);
      if (!e) {
        // Only a damaged folder loses names.
        const std::size_t slash = path.rfind('/');
        ASSERT_NE(slash, std::string::npos);
        EXPECT_TRUE(FindPath(*volume, path.substr(0, slash))->Damaged);
        continue;
      }
      if (e->Damaged) continue;
      EXPECT_EQ(ReadBytes(out + "/" + path), ReadBytes(source + "/" + path));
    }
  }
}

// A journal holding transactions is not replayed: the volume says so and opens.
TEST(ExtDamage, NeedsRecoveryIsAProblemNotARefusal) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  MakeSource(source);
  ASSERT_TRUE(MakeExt(image, "12M", "-t ext4", source));
  ASSERT_TRUE(
      test::Run(Quote(SystemTool("debugfs")) + " -w -R 'feature needs_recovery' " + Quote(image) + " >/dev/null 2>&1"));
  auto volume = OpenExt(image);
  ASSERT_TRUE(volume);
  ASSERT_EQ(volume->Problems().size(), 1u);
  EXPECT_NE(volume->Problems()[0].Text().find("needs recovery"), std::string::npos);
  EXPECT_EQ(FactValue(volume->Facts(), "needs_recovery"), "yes");
  EXPECT_EQ(FactValue(volume->Facts(), "state"), "clean, needs recovery");
  EXPECT_EQ(FindPath(*volume, "folder")->Count(), 12);
  // info says so in both forms, and exits 1.
  int code = -1;
  const std::string json = Capture(std::string(VELLICOR_CLI) + " info --json " + Quote(image) + " 2>/dev/null", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(json.find("\"needs_recovery\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"version\": \"ext4\""), std::string::npos) << json;
  const std::string text = Capture(std::string(VELLICOR_CLI) + " info " + Quote(image) + " 2>/dev/null", &code);
  EXPECT_NE(text.find("State: clean, needs recovery"), std::string::npos) << text;
  EXPECT_NE(json.find("the journal holds transactions that were not replayed"), std::string::npos) << json;
}

// Hostile numbers: each patch of a real inode or folder entry makes the reader
// mark the entry and go on, never read outside the image or loop.
TEST(ExtDamage, ImpossibleNumbersMarkTheirEntry) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", good = dir / "good.img";
  MakeSource(source);
  ASSERT_TRUE(MakeExt(good, "12M", "-t ext4 -b 1024 -O ^metadata_csum", source));
  const std::int64_t victim = InodeRecordOffset(good, InodeOfPath(good, "victim.txt"));
  const std::int64_t fragmented = InodeRecordOffset(good, InodeOfPath(good, "fragmented.bin"));
  const std::int64_t folderBlock = BlockAfter(good, "blocks /folder", "") * kBlock;
  const auto le32 = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                     std::uint8_t(v >> 24)};
  };
  struct Patched {
    const char* name;
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
    const char* marked;
    const char* reason;
  };
  // The root of an extent tree in the inode: header, then entries of 12 bytes.
  const std::int64_t root = std::int64_t(ext::inode::Block);
  const std::int64_t firstEntry = root + std::int64_t(ext::extent::HeaderSize);
  const std::vector<Patched> cases = {
      {"extent past the volume", victim + firstEntry + std::int64_t(ext::extent::StartLo), le32(0x7FFFFFF0),
       "victim.txt", "outside the file system"},
      {"extent tree too deep",
       fragmented + root + std::int64_t(ext::extent::Depth),
       {9, 0},
       "fragmented.bin",
       "deeper than 5"},
      {"extent index to itself", fragmented + firstEntry + std::int64_t(ext::extent::LeafLo), le32(0), "fragmented.bin",
       "outside the file system"},
      // The first entry of the folder's block is "."; the one after it names a file.
      {"entry's inode past the count", folderBlock + 24, le32(0x7FFFFFFF), "folder", ""},
      {"record length past the block", folderBlock + 4, {0xF0, 0x7F}, "folder", "runs past the block"},
  };
  for (const Patched& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = dir / "patched.img";
    fs::copy_file(good, image, fs::copy_options::overwrite_existing);
    Patch(image, c.at, c.bytes);
    auto volume = OpenExt(image);
    ASSERT_TRUE(volume);
    velDiskImageFile* e = FindPath(*volume, c.marked);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Damaged);
    if (*c.reason) {
      EXPECT_NE(std::string(volume->DamageReason(*e)).find(c.reason), std::string::npos) << volume->DamageReason(*e);
    }
    EXPECT_FALSE(FindPath(*volume, "keep.bin")->Damaged);
  }
}

// A card of a single-board computer: a FAT32 boot partition and an ext4 root.
TEST(ExtDamage, CardImageOpensItsExtPartition) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  if (SystemTool("sfdisk").empty() || SystemTool("mkfs.fat").empty()) GTEST_SKIP() << "sfdisk or mkfs.fat missing";
  TempDir dir;
  const std::string source = dir / "source", card = dir / "card.img";
  MakeSource(source);
  ASSERT_TRUE(test::Run("truncate -s 64M " + Quote(card)));
  ASSERT_TRUE(test::Run("printf 'label: dos\\nstart=2048, size=73728, type=c\\nstart=75776, type=83\\n' | " +
                        Quote(SystemTool("sfdisk")) + " -q " + Quote(card)));
  ASSERT_TRUE(
      test::Run(Quote(SystemTool("mkfs.fat")) + " -F 32 -s 1 --offset 2048 " + Quote(card) + " 36864 >/dev/null"));
  ASSERT_TRUE(MakeExt(card, "26624", "-t ext4 -b 1024 -E offset=" + std::to_string(75776 * 512), source));
  auto volume = OpenExt(card, 2);
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->CurrentPartition, 2);
  EXPECT_FALSE(volume->GetRoot()->Damaged);
  const std::string out = dir / "out";
  ASSERT_TRUE(
      test::Run(std::string(VELLICOR_CLI) + " x --partition 2 " + Quote(card) + " " + Quote(out) + " >/dev/null"));
  EXPECT_EQ(ReadBytes(out + "/fragmented.bin"), ReadBytes(source + "/fragmented.bin"));
  // The card opens with its boot partition; the ext one is listed beside it.
  int code = -1;
  const std::string info = Capture(std::string(VELLICOR_CLI) + " info " + Quote(card), &code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_NE(info.find("FAT32"), std::string::npos) << info;
  EXPECT_NE(info.find("ext4"), std::string::npos) << info;
}

// Bad sectors named by what they hit: a file's inode loses the whole file, an
// extent block the file it maps, a data block its bytes; a backup superblock and
// a bitmap are survivable.
TEST(ExtDamage, AreasNameWhatBadSectorsHit) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  MakeSource(source);
  ASSERT_TRUE(MakeExt(image, "12M", "-t ext4 -b 1024 -g 8192", source));
  const std::int64_t inode = InodeRecordOffset(image, InodeOfPath(image, "victim.txt"));
  const std::int64_t extentBlock = BlockAfter(image, "stat /fragmented.bin", "(ETB0):") * kBlock;
  const std::int64_t keepData = BlockAfter(image, "blocks /keep.bin", "") * kBlock + 2 * kBlock;
  const std::int64_t backup = 8193 * kBlock;
  auto volume = OpenExt(image);
  ASSERT_TRUE(volume);
  const TDamageReport report =
      ReportDamage(*volume, {{inode, 64}, {extentBlock, 512}, {keepData, 1024}, {backup, 512}});
  const auto hit = [&](TAreaKind kind, const std::string& path) -> const TDamageHit* {
    for (const TDamageHit& h : report.Hits)
      if (h.Kind == kind && h.Path == path) return &h;
    return nullptr;
  };
  const TDamageHit* victim = hit(TAreaKind::Inode, "victim.txt");
  ASSERT_NE(victim, nullptr);
  EXPECT_EQ(victim->Risk, TAreaRisk::Lost);
  ASSERT_NE(hit(TAreaKind::MapBlock, "fragmented.bin"), nullptr);
  const TDamageHit* keep = hit(TAreaKind::File, "keep.bin");
  ASSERT_NE(keep, nullptr);
  ASSERT_EQ(keep->Ranges.size(), 1u);
  EXPECT_EQ(keep->Ranges[0].Start, 2 * kBlock);
  EXPECT_EQ(keep->Ranges[0].Size, 1024);
  bool backupSurvivable = false;
  for (const TDamageHit& h : report.Hits)
    backupSurvivable |= h.Kind == TAreaKind::Superblock && h.Risk == TAreaRisk::Survivable;
  EXPECT_TRUE(backupSurvivable);
  EXPECT_TRUE(report.ReaderCanTell);
}

}  // namespace
}  // namespace vel::test
