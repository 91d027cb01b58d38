// Damaged copies of a volume made by mkntfs and filled by ntfscp: a smashed or
// torn MFT record, a smashed index block, a broken $MFT runlist with a good
// $MFTMirr, a lost boot sector, a dirty volume, a short initialised size, a cut
// image. Each loads, marks what it must with its reason, lists every file that
// survives and extracts the rest exactly; ntfsls and ntfsfix say what they see.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/Text.h"
#include "image/DamageReport.h"
#include "ntfs/NtfsProperties.h"
#include "tests/ntfs/NtfsSupport.h"

namespace vel::test {
namespace {

using namespace ntfs;

constexpr int kFiles = 120;  // enough for the root's index to need index blocks

std::string FileName(int i) { return "file_" + std::to_string(1000 + i) + ".txt"; }
std::vector<std::uint8_t> FileBytes(int i) {
  const std::string text = "file " + std::to_string(i) + "\n";
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < 1 + i % 7; ++k) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}
std::vector<std::uint8_t> LargeBytes() {
  std::vector<std::uint8_t> bytes(200000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + i / 251);
  return bytes;
}

class NtfsDamage : public testing::Test {
protected:
  static void SetUpTestSuite() {
    s_skip = NtfsToolsUnavailableReason();
    if (!s_skip.empty()) return;
    s_dir = new TempDir;
    s_clean = *s_dir / "clean.img";
    bool ok = MakeNtfs(s_clean, 24 << 20, "Damage");
    for (int i = 0; ok && i < kFiles; ++i) {
      WriteBytes(*s_dir / "src", FileBytes(i));
      ok = NtfsCopy(s_clean, *s_dir / "src", "/" + FileName(i));
    }
    WriteBytes(*s_dir / "large", LargeBytes());
    ok = ok && NtfsCopy(s_clean, *s_dir / "large", "/large.bin");
    if (!ok) s_skip = "filling the volume with ntfscp failed";
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    if (!s_skip.empty()) GTEST_SKIP() << s_skip;
    m_image = m_dir / "damaged.img";
    std::filesystem::copy_file(s_clean, m_image);
    m_clean = OpenNtfs(s_clean);
    ASSERT_TRUE(m_clean);
  }
  // Every file of the clean volume, except those named, is listed and extracts exactly.
  void ExpectSurvivors(velDiskImageNtfs& ntfs, const std::vector<std::string>& except = {}) {
    for (int i = 0; i < kFiles; ++i) {
      if (std::find(except.begin(), except.end(), FileName(i)) != except.end()) continue;
      SCOPED_TRACE(FileName(i));
      velDiskImageFile* e = FindPath(ntfs, FileName(i));
      ASSERT_TRUE(e);
      bool ok = false;
      EXPECT_EQ(ExtractBytes(ntfs, *e, &ok), FileBytes(i));
      EXPECT_TRUE(ok);
      EXPECT_FALSE(e->Damaged) << ntfs.DamageReason(*e);
    }
  }
  std::string ProblemText(const velDiskImageNtfs& ntfs) {
    std::string text;
    for (const TVolumeProblem& p : ntfs.Problems()) text += p.Text() + "\n";
    return text;
  }
  std::int64_t RecordAt(const std::string& path) {
    return RecordOffset(*m_clean, std::uint64_t(RecordOf(*m_clean, path)));
  }

  static std::string s_skip;
  static TempDir* s_dir;
  static std::string s_clean;
  TempDir m_dir;
  std::string m_image;
  std::unique_ptr<velDiskImageNtfs> m_clean;
};

std::string NtfsDamage::s_skip;
TempDir* NtfsDamage::s_dir = nullptr;
std::string NtfsDamage::s_clean;

TEST_F(NtfsDamage, CleanVolumeHasNoDamage) {
  EXPECT_EQ(ProblemText(*m_clean), "");
  EXPECT_FALSE(m_clean->GetRoot()->Damaged);
  EXPECT_EQ(m_clean->GetRoot()->Count(), kFiles + 1);
  EXPECT_GT(m_clean->IndexBlocks, 0u);
}

// A record without its magic, and one torn between its sectors: the file is
// still listed from its folder's index, marked with the reason; the rest reads.
TEST_F(NtfsDamage, SmashedAndTornRecordsAreMarkedWithTheirReason) {
  const std::int64_t smashed = RecordAt(FileName(5));
  const std::int64_t torn = RecordAt(FileName(9));
  Patch(m_image, smashed, {'B', 'A', 'A', 'D'});
  const std::vector<std::uint8_t> tail = ReadAt(m_image, torn + std::int64_t(multi::Stride) - 2, 2);
  Patch(m_image, torn + std::int64_t(multi::Stride) - 2, {std::uint8_t(tail[0] ^ 0xFF), tail[1]});
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  velDiskImageFile* a = FindPath(*ntfs, FileName(5));
  velDiskImageFile* b = FindPath(*ntfs, FileName(9));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->Damaged);
  EXPECT_NE(std::string(ntfs->DamageReason(*a)).find("has no FILE magic"), std::string::npos) << ntfs->DamageReason(*a);
  EXPECT_NE(std::string(ntfs->DamageReason(*b)).find("torn"), std::string::npos) << ntfs->DamageReason(*b);
  bool ok = true;
  ExtractBytes(*ntfs, *a, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ntfs->GetRoot()->Damaged);
  EXPECT_NE(ProblemText(*ntfs).find("2 MFT records are damaged"), std::string::npos) << ProblemText(*ntfs);
  ExpectSurvivors(*ntfs, {FileName(5), FileName(9)});
  // The command line lists every name and says the image is damaged.
  int code = 0;
  const std::string listing = Capture(Quote(VELLICOR_CLI) + " ls " + Quote(m_image) + " 2>/dev/null", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(listing.find(FileName(5)), std::string::npos);
}

// The root's first index block loses its magic: the folder is marked, and its
// files are found from the MFT's parent references, every one of them; ntfsls
// loses those of that block.
TEST_F(NtfsDamage, SmashedIndexBlockStillListsEveryFile) {
  const NtfsFileAttributes attributes = m_clean->LoadAttributes(meta::Root);
  const NtfsStreamData index = m_clean->FindStream(attributes, IndexAllocation, u"$I30");
  ASSERT_TRUE(index.Found && !index.Runs.empty());
  Patch(m_image, index.Runs.front().Lcn * m_clean->ClusterSize(), {'X', 'X', 'X', 'X'});
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  EXPECT_TRUE(ntfs->GetRoot()->Damaged);
  EXPECT_NE(std::string(ntfs->DamageReason(*ntfs->GetRoot())).find("index"), std::string::npos);
  EXPECT_EQ(ntfs->DamagedIndexBlocks, 1u);
  EXPECT_EQ(ntfs->GetRoot()->Count(), kFiles + 1);
  ExpectSurvivors(*ntfs);
  const std::string ntfsls = Capture(Quote(SystemTool("ntfsls")) + " " + Quote(m_image) + " 2>/dev/null");
  EXPECT_LT(std::count(ntfsls.begin(), ntfsls.end(), '\n'), kFiles + 1);
}

// $MFT's own record has a runlist that cannot be decoded: its copy in $MFTMirr
// finds the MFT, and nothing is lost.
TEST_F(NtfsDamage, BrokenMftRunlistIsReadFromTheMirror) {
  const std::int64_t record0 = RecordOffset(*m_clean, meta::Mft);
  const std::int64_t data = AttributeOffset(*m_clean, meta::Mft, Data);
  ASSERT_GT(data, 0);
  const std::vector<std::uint8_t> header = ReadAt(m_image, record0 + data + std::int64_t(attr::RunlistOffset), 2);
  Patch(m_image, record0 + data + LE16(header.data()), {0x0F});  // a run whose length takes 15 bytes
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  EXPECT_TRUE(ntfs->MirrorUsed);
  EXPECT_NE(ProblemText(*ntfs).find("$MFTMirr is used"), std::string::npos) << ProblemText(*ntfs);
  ExpectSurvivors(*ntfs);
  EXPECT_TRUE(FindPath(*ntfs, "large.bin"));
  // ntfsfix sees the two copies differ.
  int code = 0;
  const std::string fix = Capture(Quote(SystemTool("ntfsfix")) + " -n " + Quote(m_image) + " 2>&1", &code);
  EXPECT_EQ(fix.find("processed successfully"), std::string::npos) << fix;
}

TEST_F(NtfsDamage, LostBootSectorIsReadFromTheBackup) {
  // Everything but the signature at its end, which the detection looks for.
  Patch(m_image, 0, std::vector<std::uint8_t>(boot::Signature, 0));
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  EXPECT_TRUE(ntfs->BackupBootUsed);
  EXPECT_NE(ProblemText(*ntfs).find("backup boot sector is used"), std::string::npos);
  ExpectSurvivors(*ntfs);
}

// A volume marked dirty is a problem noted, its files unharmed.
TEST_F(NtfsDamage, DirtyVolumeIsNoted) {
  const std::int64_t info = AttributeOffset(*m_clean, meta::Volume, VolumeInformation);
  ASSERT_GT(info, 0);
  const std::int64_t at = RecordOffset(*m_clean, meta::Volume) + info;
  const std::vector<std::uint8_t> header = ReadAt(m_image, at + std::int64_t(attr::ValueOffset), 2);
  Patch(m_image, at + LE16(header.data()) + std::int64_t(volinfo::Flags), {volinfo::Dirty, 0});
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  EXPECT_TRUE(ntfs->IsDirty());
  EXPECT_NE(ProblemText(*ntfs).find("marked dirty"), std::string::npos);
  EXPECT_EQ(FactValue(ntfs->Facts(), "dirty"), "yes");
  ExpectSurvivors(*ntfs);
}

// Bytes past the initialised size read as zeros, whatever the clusters hold.
TEST_F(NtfsDamage, DataPastTheInitialisedSizeReadsAsZeros) {
  const std::int64_t record = RecordAt("large.bin");
  const std::int64_t data = AttributeOffset(*m_clean, std::uint64_t(RecordOf(*m_clean, "large.bin")), Data);
  ASSERT_GT(data, 0);
  Patch(m_image, record + data + std::int64_t(attr::InitializedSize), {0x00, 0x10, 0, 0, 0, 0, 0, 0});
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  velDiskImageFile* large = FindPath(*ntfs, "large.bin");
  ASSERT_TRUE(large);
  std::vector<std::uint8_t> expected = LargeBytes();
  std::fill(expected.begin() + 4096, expected.end(), 0);
  bool ok = false;
  EXPECT_EQ(ExtractBytes(*ntfs, *large, &ok), expected);
  EXPECT_TRUE(ok);
}

// A file encrypted by Windows (its data attribute flagged so) is listed and
// marked encrypted, not damaged; its stored bytes are what extraction gives.
TEST_F(NtfsDamage, EncryptedFileIsListedAndMarked) {
  const std::uint64_t number = std::uint64_t(RecordOf(*m_clean, "large.bin"));
  const std::int64_t data = AttributeOffset(*m_clean, number, Data);
  ASSERT_GT(data, 0);
  Patch(m_image, RecordOffset(*m_clean, number) + data + std::int64_t(attr::Flags), {0x00, 0x40});
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  velDiskImageFile* large = FindPath(*ntfs, "large.bin");
  ASSERT_TRUE(large);
  EXPECT_TRUE(ntfs->FileAttributesOf(*large) & fileattr::Encrypted);
  EXPECT_NE(NtfsAttributeText(*ntfs, *large).find("Encrypted"), std::string::npos);
  EXPECT_FALSE(large->Damaged);
  EXPECT_EQ(ExtractBytes(*ntfs, *large), LargeBytes());
}

// A file claiming 2^56 bytes in one hole, plain and compressed: extraction writes
// the hole in one step (it once went 64 KiB at a time, which never ended).
TEST_F(NtfsDamage, HugeHoleIsWrittenInOneStep) {
  struct Counter : velOutputStream {
    bool Write(const void*, std::size_t size) override { return Bytes += size, ++Calls, true; }
    bool Skip(std::uint64_t size) override { return Bytes += size, ++Calls, true; }
    std::uint64_t Bytes = 0;
    int Calls = 0;
  };
  const std::uint64_t number = std::uint64_t(RecordOf(*m_clean, "large.bin"));
  const std::int64_t at = RecordOffset(*m_clean, number) + AttributeOffset(*m_clean, number, Data);
  const std::uint64_t size = std::uint64_t(1) << 56;
  std::vector<std::uint8_t> sizes;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 8; ++i) sizes.push_back(std::uint8_t(size >> (8 * i)));
  const std::vector<std::uint8_t> header = ReadAt(m_image, at + std::int64_t(attr::RunlistOffset), 2);
  Patch(m_image, at + std::int64_t(attr::AllocatedSize), sizes);
  // One sparse run of 2^44 clusters of 4 KiB.
  Patch(m_image, at + LE16(header.data()), {0x06, 0, 0, 0, 0, 0, 0x10, 0x00});
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    Patch(m_image, at + std::int64_t(attr::Flags), {std::uint8_t(compressed ? attr::Compressed : 0), 0});
    Patch(m_image, at + std::int64_t(attr::CompressionUnit), {std::uint8_t(compressed ? 4 : 0), 0});
    auto ntfs = OpenNtfs(m_image);
    ASSERT_TRUE(ntfs);
    velDiskImageFile* large = FindPath(*ntfs, "large.bin");
    ASSERT_TRUE(large);
    EXPECT_EQ(std::uint64_t(large->Size), size);
    Counter counter;
    EXPECT_TRUE(ntfs->ExtractToStream(*large, counter));
    EXPECT_EQ(counter.Bytes, size);
    EXPECT_LE(counter.Calls, 2);
  }
}

// An image cut short: a problem, the files whose data is gone fail to extract,
// and those before the cut still read.
TEST_F(NtfsDamage, CutImageKeepsWhatItHolds) {
  const NtfsFileAttributes attributes = m_clean->LoadAttributes(std::uint64_t(RecordOf(*m_clean, "large.bin")));
  const NtfsStreamData data = m_clean->FindStream(attributes, Data, u"");
  ASSERT_FALSE(data.Runs.empty());
  Truncate(m_image, data.Runs.front().Lcn * m_clean->ClusterSize() + 4096);
  auto ntfs = OpenNtfs(m_image);
  ASSERT_TRUE(ntfs);
  EXPECT_NE(ProblemText(*ntfs).find("the file holds only"), std::string::npos);
  velDiskImageFile* large = FindPath(*ntfs, "large.bin");
  ASSERT_TRUE(large);
  bool ok = true;
  ExtractBytes(*ntfs, *large, &ok);
  EXPECT_FALSE(ok);
}

// The areas name the MFT's records, the root's index blocks and each file's
// clusters; a bad range over a file's data names that file.
TEST_F(NtfsDamage, AreasNameStructuresAndFiles) {
  bool mft = false, mirror = false, index = false;
  ASSERT_TRUE(m_clean->ListAreas([&](const TImageArea& a) {
    mft = mft || (a.Kind == TAreaKind::MftRecords && a.MirrorCopy == 0);
    mirror = mirror || (a.Kind == TAreaKind::MftRecords && a.MirrorCopy == 1);
    index = index || a.Kind == TAreaKind::IndexBlock;
  }));
  EXPECT_TRUE(mft && mirror && index);
  const NtfsFileAttributes attributes = m_clean->LoadAttributes(std::uint64_t(RecordOf(*m_clean, "large.bin")));
  const NtfsStreamData data = m_clean->FindStream(attributes, Data, u"");
  ASSERT_FALSE(data.Runs.empty());
  const std::int64_t at = data.Runs.front().Lcn * m_clean->ClusterSize() + 8192;
  const TDamageReport report = ReportDamage(*m_clean, {{at, 512}});
  ASSERT_EQ(report.Hits.size(), 1u);
  EXPECT_EQ(report.Hits[0].Path, "large.bin");
  EXPECT_EQ(report.Hits[0].Ranges.at(0).Start, 8192);
}

}  // namespace
}  // namespace vel::test
