// The NTFS format layer on its own (runlists, fixups, LZNT1, index nodes), and
// volumes made by mkntfs and filled by ntfscp, without a mount: every cluster and
// sector size opens and reads back, a volume opens inside a GPT partition.
#include <gtest/gtest.h>

#include <cstring>

#include "image/FileFormats.h"
#include "tests/ntfs/NtfsSupport.h"

namespace vel::test {
namespace {

using namespace ntfs;

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = std::uint8_t(x >> 16);
  }
  return bytes;
}

struct RunlistCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<NtfsRun> runs;  // expected
  bool whole;
};

TEST(NtfsFormat, RunlistsDecodeHolesBackwardRunsAndStopAtDamage) {
  const std::uint64_t clusters = 100000;
  const RunlistCase cases[] = {
      {"one run", {0x21, 0x10, 0x00, 0x01, 0x00}, {{0, 256, 16}}, true},
      // A hole has no offset; the next run's offset counts from the run before it.
      {"hole between",
       {0x11, 0x04, 0x20, 0x01, 0x08, 0x11, 0x02, 0x10, 0x00},
       {{0, 32, 4}, {4, -1, 8}, {12, 48, 2}},
       true},
      {"backward run", {0x11, 0x04, 0x40, 0x11, 0x04, 0xF0, 0x00}, {{0, 64, 4}, {4, 48, 4}}, true},
      // A hole longer than the volume, as a huge sparse file has.
      {"long hole", {0x03, 0x00, 0x00, 0x10, 0x00}, {{0, -1, 0x100000}}, true},
      {"no end marker", {0x11, 0x04, 0x20}, {{0, 32, 4}}, false},
      {"run past the volume", {0x11, 0x04, 0x20, 0x31, 0x04, 0xA0, 0x86, 0x01, 0x00}, {{0, 32, 4}}, false},
      {"before the volume", {0x11, 0x04, 0x20, 0x11, 0x04, 0xD0, 0x00}, {{0, 32, 4}}, false},
      {"zero length", {0x11, 0x00, 0x20, 0x00}, {}, false},
      {"nine-byte length", {0x09, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x00}, {}, false},
      {"cut inside a run", {0x22, 0x04}, {}, false},
  };
  for (const RunlistCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NtfsRun> runs;
    const std::string why = DecodeRunlist(ByteView(c.bytes.data(), c.bytes.size()), 0, clusters, runs);
    EXPECT_EQ(why.empty(), c.whole) << why;
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].Vcn, c.runs[i].Vcn);
      EXPECT_EQ(runs[i].Lcn, c.runs[i].Lcn);
      EXPECT_EQ(runs[i].Length, c.runs[i].Length);
    }
  }
}

TEST(NtfsFormat, Lznt1DecodesStoredAndCompressedChunksAndRefusesBadReferences) {
  // "abcabcabcabc": three literals, then a back-reference of offset 3, length 9.
  // At position 3 the token has 12 length bits: ((3 - 1) << 12) | (9 - 3).
  const std::uint16_t token = std::uint16_t(((3 - 1) << 12) | (9 - 3));
  std::vector<std::uint8_t> compressed = {0x08, 'a', 'b', 'c', std::uint8_t(token), std::uint8_t(token >> 8)};
  const std::uint16_t header = std::uint16_t(0xB000 | (compressed.size() - 1));
  compressed.insert(compressed.begin(), {std::uint8_t(header), std::uint8_t(header >> 8)});
  std::vector<std::uint8_t> out(4096, 0xEE);
  std::size_t produced = 0;
  ASSERT_TRUE(Lznt1Decompress(compressed.data(), compressed.size(), out.data(), out.size(), produced));
  EXPECT_EQ(std::string(out.begin(), out.begin() + 12), "abcabcabcabc");
  EXPECT_EQ(out[12], 0) << "a chunk that ends early leaves zeros up to the next";

  // A stored chunk: its 4096 bytes as they are.
  std::vector<std::uint8_t> stored = {0xFF, 0x3F};
  const std::vector<std::uint8_t> raw = Pattern(4096, 1);
  stored.insert(stored.end(), raw.begin(), raw.end());
  ASSERT_TRUE(Lznt1Decompress(stored.data(), stored.size(), out.data(), out.size(), produced));
  EXPECT_EQ(out, raw);

  struct Bad {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } bad[] = {
      {"reference before the chunk", {0x02, 0xB0, 0x01, 0x10, 0x00}},
      {"reference past what was made", {0x03, 0xB0, 0x02, 'a', 0x00, 0x30}},
      {"chunk longer than the input", {0x40, 0xB0, 0x00, 'a'}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(Lznt1Decompress(b.bytes.data(), b.bytes.size(), out.data(), out.size(), produced));
  }
}

// A real record of a fresh volume: its fixups check out; a stride whose last bytes
// differ is a torn write, and impossible headers are said so.
TEST(NtfsFormat, FixupsFindTornRecordsAndImpossibleHeaders) {
  if (const std::string reason = NtfsToolsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string image = dir / "v.img";
  ASSERT_TRUE(MakeNtfs(image, 8 << 20));
  auto ntfs = OpenNtfs(image);
  ASSERT_TRUE(ntfs);
  const std::vector<std::uint8_t> record = ReadAt(image, RecordOffset(*ntfs, meta::Root), ntfs->Geometry.RecordSize);
  auto apply = [](std::vector<std::uint8_t> r) { return ApplyFixups(r.data(), r.size(), record::kMagic); };
  EXPECT_EQ(apply(record), "");
  std::vector<std::uint8_t> torn = record;
  torn[2 * multi::Stride - 1] ^= 0xFF;
  EXPECT_NE(apply(torn).find("torn"), std::string::npos) << apply(torn);
  std::vector<std::uint8_t> magic = record;
  magic[0] = 'X';
  EXPECT_EQ(apply(magic), "the record has no FILE magic");
  std::vector<std::uint8_t> count = record;
  count[multi::UsaCount] = 9;
  EXPECT_NE(apply(count).find("update sequence"), std::string::npos);
  std::vector<std::uint8_t> offset = record;
  offset[multi::UsaOffset] = 0xFE;
  offset[multi::UsaOffset + 1] = 0x01;
  EXPECT_NE(apply(offset).find("outside its header"), std::string::npos);
}

struct GeometryCase {
  const char* name;
  const char* options;
  std::uint32_t clusterSize;
  std::uint32_t sectorSize;
};

class NtfsGeometryTest : public testing::TestWithParam<GeometryCase> {};

// Each cluster size from 512 bytes to 64 KiB, and 4096-byte sectors (records
// with fixups every 4096 bytes): files of one byte, one cluster and many read back.
TEST_P(NtfsGeometryTest, FilesCopiedInReadBack) {
  if (const std::string reason = NtfsToolsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  const GeometryCase& c = GetParam();
  TempDir dir;
  const std::string image = dir / "v.img";
  ASSERT_TRUE(MakeNtfs(image, 48 << 20, "Geo", c.options));
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"tiny.txt", 1}, {"cluster.bin", c.clusterSize}, {"large.bin", 3 * 65536 + 17}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    WriteBytes(dir / files[i].first, Pattern(files[i].second, unsigned(i)));
    ASSERT_TRUE(NtfsCopy(image, dir / files[i].first, "/" + files[i].first));
  }
  auto ntfs = OpenNtfs(image);
  ASSERT_TRUE(ntfs);
  EXPECT_EQ(ntfs->Geometry.ClusterSize, c.clusterSize);
  EXPECT_EQ(ntfs->SectorSize, c.sectorSize);
  EXPECT_EQ(ntfs->VolumeLabel, "Geo");
  EXPECT_TRUE(ntfs->Problems().empty());
  EXPECT_FALSE(ntfs->GetRoot()->Damaged);
  EXPECT_EQ(ChildNames(*ntfs->GetRoot()), (std::vector<std::string>{"cluster.bin", "large.bin", "tiny.txt"}));
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    velDiskImageFile* entry = FindPath(*ntfs, files[i].first);
    ASSERT_TRUE(entry);
    bool ok = false;
    EXPECT_EQ(ExtractBytes(*ntfs, *entry, &ok), Pattern(files[i].second, unsigned(i)));
    EXPECT_TRUE(ok);
  }
}

const GeometryCase kGeometries[] = {
    {"c512", "-c 512", 512, 512},       {"c1024", "-c 1024", 1024, 512},  {"c4096", "", 4096, 512},
    {"c65536", "-c 65536", 65536, 512}, {"s4096", "-s 4096", 4096, 4096},
};
INSTANTIATE_TEST_SUITE_P(Sizes, NtfsGeometryTest, testing::ValuesIn(kGeometries),
                         [](const testing::TestParamInfo<GeometryCase>& p) { return p.param.name; });

// A Windows disk: an NTFS partition of an MBR (type 0x07) or a GPT (basic data)
// table, found by its content.
TEST(NtfsFormat, VolumeInPartitionOpens) {
  if (const std::string reason = NtfsToolsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  const std::string sfdisk = SystemTool("sfdisk");
  if (sfdisk.empty()) GTEST_SKIP() << "sfdisk is not installed";
  TempDir dir;
  const std::string volume = dir / "v.img";
  ASSERT_TRUE(MakeNtfs(volume, 16 << 20, "Part"));
  WriteText(dir / "a.txt", "in a partition\n");
  ASSERT_TRUE(NtfsCopy(volume, dir / "a.txt", "/a.txt"));
  for (const char* table : {"label: dos\nstart=2048, size=32768, type=7\n",
                            "label: gpt\nstart=2048, size=32768, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"}) {
    SCOPED_TRACE(table);
    const std::string disk = dir / "disk.img";
    WriteBytes(disk, {});
    Truncate(disk, 20 << 20);
    ASSERT_TRUE(test::Run("printf '" + std::string(table) + "' | " + Quote(sfdisk) + " -q " + Quote(disk) +
                          " >/dev/null 2>&1"));
    ASSERT_TRUE(test::Run("dd if=" + Quote(volume) + " of=" + Quote(disk) + " bs=1M seek=1 conv=notrunc status=none"));
    // Named, and with no partition named: the first one holding a file system.
    for (const int partition : {1, 0}) {
      auto ntfs = OpenNtfs(disk, partition);
      ASSERT_TRUE(ntfs);
      EXPECT_EQ(ntfs->DataOffset, 1 << 20);
      EXPECT_EQ(ntfs->VolumeLabel, "Part");
      velDiskImageFile* a = FindPath(*ntfs, "a.txt");
      ASSERT_TRUE(a);
      const std::vector<std::uint8_t> bytes = ExtractBytes(*ntfs, *a);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "in a partition\n");
    }
  }
}

}  // namespace
}  // namespace vel::test
