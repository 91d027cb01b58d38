// Damaged copies of a real volume load bounded: what can be read is listed, the
// damage is marked on the entry or folder it hits and on the root for the
// volume's own structures, and nothing hangs or reads astray.
#include <gtest/gtest.h>

#include "common/ByteReader.h"
#include "tests/exfat/ExfatSupport.h"

namespace vel::test {
namespace {

using namespace exfat;

constexpr std::int64_t kVolumeSize = 32 << 20;  // 4 KiB clusters
constexpr std::int64_t kFileA = 3 * 4096;       // three clusters

// a.txt of three clusters, b.txt and c.txt, sub/d.txt; with exfat-fuse where it
// can be used, else the empty volume mkfs.exfat leaves.
std::string MakeBase(const TempDir& dir, bool withFiles, std::string& skip) {
  const std::string image = dir / "base.img";
  if (!MakeExfat(image, kVolumeSize, "DAMAGE")) return {};
  if (!withFiles) return image;
  FuseVolume volume(image);
  if (!volume.Mounted()) {
    skip = volume.Problem();
    return {};
  }
  if (!volume.Shell("head -c " + std::to_string(kFileA) +
                    " /dev/urandom > a.txt && echo b > b.txt && echo cc > c.txt && mkdir sub && echo d > sub/d.txt"))
    return {};
  return image;
}

std::int64_t RootOffset(const std::string& image) {
  const ExfatPlaces p = ReadPlaces(image);
  return p.ClusterOffset(p.RootCluster);
}
std::int64_t SetOf(const std::string& image, const char* name) { return FindFileSet(image, RootOffset(image), name); }
std::int64_t StreamOfSet(const std::string& image, const char* name) {
  return SetOf(image, name) + std::int64_t(entry::Size);
}
std::uint32_t FirstClusterOf(const std::string& image, const char* name) {
  const std::vector<std::uint8_t> bytes = ReadBytes(image);
  return LE32(bytes.data() + StreamOfSet(image, name) + entry::FirstCluster);
}

struct DamageCase {
  const char* name;
  bool needsFiles;
  void (*patch)(const std::string& image);
  bool rootDamaged;
  const char* problem;           // a line of Problems holds this, or nullptr
  const char* missing;           // a name no longer listed, or nullptr
  const char* hit;               // the entry marked damaged, or nullptr
  std::uint32_t hitFlags;        // bits the hit entry carries
  const char* reason = nullptr;  // the damage reason of the hit entry (else of the root), or nullptr
};

const DamageCase kCases[] = {
    // A byte of an extended boot sector changed: the backup region is used.
    {"bad_boot_checksum", false, [](const std::string& i) { Patch(i, 512 + 100, {0x5A}); }, true,
     "backup boot region is used", nullptr, nullptr, 0},
    // Both regions' checksums wrong: the main one is used all the same.
    {"both_boot_checksums_bad", false,
     [](const std::string& i) {
       Patch(i, 512 + 100, {0x5A});
       Patch(i, 13 * 512 + 100, {0x5A});
     },
     true, "boot region's checksum is wrong", nullptr, nullptr, 0},
    {"main_boot_signature_gone", false,
     [](const std::string& i) {
       Patch(i, boot::FileSystemName, {'N', 'O'});
     },
     true, "boot sector is damaged", nullptr, nullptr, 0},
    {"bitmap_size_wrong", false,
     [](const std::string& i) {
       Patch(i, FindRootEntry(i, entry::AllocationBitmap) + entry::DataLength, LE64Bytes(1));
     },
     true, "allocation bitmap holds 1 bytes", nullptr, nullptr, 0},
    // A checksum-correct boot sector claiming far more clusters than the volume has.
    {"cluster_count_overflowing", true,
     [](const std::string& i) {
       Patch(i, boot::ClusterCount, LE32Bytes(0xFFFFFFF0u));
       FixBootChecksum(i);
     },
     true, "claims 4294967280 clusters", nullptr, nullptr, 0},
    {"looping_chain", true,
     [](const std::string& i) {
       const std::int64_t stream = StreamOfSet(i, "a.txt");
       const std::uint32_t first = FirstClusterOf(i, "a.txt");
       Patch(i, stream + stream::Flags, {stream::AllocationPossible});
       const ExfatPlaces p = ReadPlaces(i);
       Patch(i, p.FatEntryOffset(first), LE32Bytes(first + 1));
       Patch(i, p.FatEntryOffset(first + 1), LE32Bytes(first));
       FixSetChecksum(i, SetOf(i, "a.txt"));
     },
     true, nullptr, nullptr, "a.txt", DamageBrokenChain, "its cluster chain loops"},
    // The root folder's own chain comes back to itself: its one cluster is listed.
    {"root_chain_loops", true,
     [](const std::string& i) {
       const ExfatPlaces p = ReadPlaces(i);
       Patch(i, p.FatEntryOffset(p.RootCluster), LE32Bytes(p.RootCluster));
     },
     true, nullptr, nullptr, nullptr, 0},
    {"duplicated_name", true,
     [](const std::string& i) {
       const std::int64_t set = SetOf(i, "b.txt");
       Patch(i, set + 2 * std::int64_t(entry::Size) + name::Units, {'a'});
       FixSetChecksum(i, set);
     },
     true, nullptr, "b.txt", nullptr, 0, "two of its entries have the same name"},
    {"bad_set_checksum", true,
     [](const std::string& i) {
       Patch(i, SetOf(i, "c.txt") + entry::SetChecksum, {0x12, 0x34});
     },
     true, nullptr, "c.txt", nullptr, 0, "a file entry set's checksum is wrong"},
    {"secondary_count_past_the_folder", true,
     [](const std::string& i) {
       const std::int64_t set = SetOf(i, "c.txt");
       Patch(i, set + entry::SecondaryCount, {0xFF});
       FixSetChecksum(i, set);
     },
     true, nullptr, "c.txt", nullptr, 0},
    // A folder whose stream points back at the root is not entered again.
    {"folder_points_at_root", true,
     [](const std::string& i) {
       Patch(i, StreamOfSet(i, "sub") + entry::FirstCluster, LE32Bytes(ReadPlaces(i).RootCluster));
       FixSetChecksum(i, SetOf(i, "sub"));
     },
     true, nullptr, "sub/d.txt", "sub", DamageFolder, "it starts at a cluster already read as another folder"},
    {"first_cluster_outside_the_heap", true,
     [](const std::string& i) {
       Patch(i, StreamOfSet(i, "b.txt") + entry::FirstCluster, LE32Bytes(0x7FFFFFFF));
       FixSetChecksum(i, SetOf(i, "b.txt"));
     },
     true, nullptr, nullptr, "b.txt", DamageStartBeyondImage, "starts beyond the end of the image"},
    {"cut_inside_a_file", true,
     [](const std::string& i) { Truncate(i, ReadPlaces(i).ClusterOffset(FirstClusterOf(i, "a.txt")) + 4096); }, true,
     nullptr, nullptr, "a.txt", DamageDataBeyondImage, "its data runs beyond the end of the image"},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ExfatDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(ExfatDamageTest, LoadsBoundedWithDamageShown) {
  const DamageCase& c = GetParam();
  const std::string reason = c.needsFiles ? FuseUnavailableReason() : MkfsUnavailableReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  std::string skip;
  const std::string image = MakeBase(dir, c.needsFiles, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(image.empty());
  c.patch(image);

  auto volume = OpenExfat(image);
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->GetRoot()->Damaged, c.rootDamaged);
  std::string problems;
  for (const TVolumeProblem& p : volume->Problems()) problems += p.Text() + "\n";
  if (c.problem) {
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
  }
  if (c.reason) {
    const velDiskImageFile* marked = c.hit ? FindPath(*volume, c.hit) : volume->GetRoot();
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(volume->DamageReason(*marked), c.reason);
  }
  if (c.needsFiles) {
    // Every name the damage does not hit is still there.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "sub"}) {
      if (c.missing && std::string(c.missing) == name) continue;
      EXPECT_NE(FindPath(*volume, name), nullptr) << name;
    }
  }
  if (c.missing) {
    EXPECT_EQ(FindPath(*volume, c.missing), nullptr);
  }
  if (c.hit) {
    velDiskImageFile* hit = FindPath(*volume, c.hit);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->Damaged);
    EXPECT_EQ(hit->DamageFlags & c.hitFlags, c.hitFlags) << hit->DamageFlags;
    if (!hit->IsFolder()) {
      bool ok = true;
      const std::vector<std::uint8_t> bytes = ExtractBytes(*volume, *hit, &ok);
      EXPECT_FALSE(ok);
      EXPECT_LE(bytes.size(), std::size_t(hit->Size));
    }
  }
  int code = -1;
  Capture(std::string(VELLICOR_CLI) + " ls -R " + Quote(image) + " 2>&1", &code);
  EXPECT_EQ(code, c.rootDamaged ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Copies, ExfatDamageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Bytes past ValidDataLength were never written: they read as zeros, whatever the
// clusters hold, and the file is not damaged.
TEST(ExfatValidLength, BytesPastTheValidLengthReadAsZeros) {
  if (const std::string reason = FuseUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  std::string skip;
  const std::string image = MakeBase(dir, true, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(image.empty());
  std::vector<std::uint8_t> full;
  {
    auto volume = OpenExfat(image);
    ASSERT_TRUE(volume);
    full = ExtractBytes(*volume, *FindPath(*volume, "a.txt"));
  }
  ASSERT_EQ(full.size(), std::size_t(kFileA));
  Patch(image, StreamOfSet(image, "a.txt") + stream::ValidDataLength, LE64Bytes(5000));
  FixSetChecksum(image, SetOf(image, "a.txt"));

  auto volume = OpenExfat(image);
  ASSERT_TRUE(volume);
  velDiskImageFile* a = FindPath(*volume, "a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->Damaged);
  bool ok = false;
  const std::vector<std::uint8_t> bytes = ExtractBytes(*volume, *a, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(bytes.size(), std::size_t(kFileA));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 5000, full.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + 5000, bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace vel::test
