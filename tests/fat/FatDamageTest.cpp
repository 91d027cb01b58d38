// Damaged FAT images: real images with patched chains, records and lengths.
#include <gtest/gtest.h>

#include "tests/fat/FatSupport.h"

namespace vel::test {
namespace {

// A FAT16 volume of 512-byte clusters holding files of given sizes.
struct Fat16Volume {
  TempDir dir;
  std::string image = dir / "fat16.img";
  explicit Fat16Volume(const std::vector<std::pair<std::string, std::size_t>>& files) {
    MakeFat(image, "-F 16 -s 1", 8192);
    std::string names;
    for (const auto& [name, size] : files) {
      MakeHostFile(dir / name, size);
      names += " " + Quote(dir / name);
    }
    Mtools(image, "mcopy" + names + " ::/");
  }
  // Byte offset of the FAT16 entry of a cluster in the first FAT.
  std::int64_t FatEntry(const velDiskImageFAT& fat, std::int64_t cluster) const {
    return std::int64_t(fat.ReservedSectors) * fat.SectorSize + 2 * cluster;
  }
  void SetNext(std::int64_t cluster, std::uint16_t value) {
    auto fat = OpenFat(image);
    Patch(image, FatEntry(*fat, cluster), {std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)});
  }
};

TEST(FatDamage, ChainFlags) {
  struct Case {
    const char* name;
    std::size_t size;
    int link;    // which link of the chain is changed (0: first cluster's entry)
    int target;  // -1 end of chain, -2 back to the first cluster, -3 far outside the table
    std::uint32_t flags;
    std::size_t written;  // bytes extraction gives before failing
    const char* reason;
  };
  const Case cases[] = {
      {"ends after 2 of 3, last cluster partly used", 1500, 1, -1, DamageEndBeyondImage, 1024,
       "its cluster chain ends before its size is reached"},
      {"ends after 2 of 3, all clusters full", 1536, 1, -1, DamageDataBeyondImage, 1024,
       "its cluster chain ends before its size is reached"},
      {"points far beyond the table", 1500, 0, -3, DamageDataBeyondImage, 512,
       "its cluster chain points outside the FAT"},
      {"loops back to its first cluster", 1500, 1, -2, DamageBrokenChain, 1024, "its cluster chain loops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fat16Volume v({{"file.bin", c.size}});
    std::int64_t first = Find(*OpenFat(v.image), u"file.bin")->FirstBlock;
    const std::int64_t linkCluster = first + c.link;  // mtools writes fresh files contiguously
    const std::uint16_t target = c.target == -1 ? 0xFFFF : c.target == -2 ? std::uint16_t(first) : 0xFFF0;
    v.SetNext(linkCluster, target);
    auto fat = OpenFat(v.image);
    velDiskImageFile* file = Find(*fat, u"file.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->DamageFlags, c.flags);
    EXPECT_EQ(fat->DamageReason(*file), c.reason);
    EXPECT_TRUE(file->Damaged);
    EXPECT_TRUE(fat->GetRoot()->Damaged);
    bool ok = true;
    std::vector<std::uint32_t> skipped;
    fat->OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind kind, const std::string&, std::uint32_t value, bool&) {
      if (kind == ExtractNotifyKind::BytesSkipped) skipped.push_back(value);
    };
    EXPECT_EQ(Extract(*fat, *file, &ok).size(), c.written);
    EXPECT_FALSE(ok);
    EXPECT_EQ(skipped, std::vector<std::uint32_t>{std::uint32_t(c.size)});
  }
}

TEST(FatDamage, ZeroLengthFileAndTruncatedImage) {
  Fat16Volume v({{"empty", 0}, {"first.bin", 5000}, {"last.bin", 1500}});
  auto fat = OpenFat(v.image);
  velDiskImageFile* empty = Find(*fat, u"empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->DamageFlags, 0u);
  EXPECT_FALSE(empty->Damaged);
  bool ok = false;
  EXPECT_TRUE(Extract(*fat, *empty, &ok).empty());
  EXPECT_TRUE(ok);

  // Cut the image inside the last file's second cluster: its third cluster starts
  // beyond the end.
  const std::int64_t third = fat->BlockOffset(Find(*fat, u"last.bin")->FirstBlock + 2);
  fat.reset();
  Truncate(v.image, third - 100);
  fat = OpenFat(v.image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(Find(*fat, u"last.bin")->DamageFlags, DamageEndBeyondImage);
  EXPECT_EQ(Find(*fat, u"first.bin")->DamageFlags, 0u);
  EXPECT_EQ(Extract(*fat, *Find(*fat, u"first.bin"), &ok).size(), 5000u);
  EXPECT_TRUE(ok);
}

// A sub-folder pointing back at its parent, or at cluster 0, is not read again: the
// load ends and the folder shows as damaged and empty.
TEST(FatDamage, DirectoryLoops) {
  for (const bool toRoot : {false, true}) {
    SCOPED_TRACE(toRoot ? "cluster 0" : "parent");
    Fat16Volume v({{"file.txt", 10}});
    Mtools(v.image, "mmd ::/OUTER ::/OUTER/INNER");
    Mtools(v.image, "mcopy " + Quote(v.dir / "file.txt") + " ::/OUTER/INNER/");
    auto fat = OpenFat(v.image);
    const std::int64_t outer = Find(*fat, u"OUTER")->FirstBlock;
    const std::uint32_t inner = Find(*fat, u"OUTER\\INNER")->RecordOffset;
    const std::uint16_t target = toRoot ? 0 : std::uint16_t(outer);
    Patch(v.image, inner + dirent::ClusterLow, {std::uint8_t(target & 0xFF), std::uint8_t(target >> 8)});
    fat = OpenFat(v.image);
    velDiskImageFile* loop = Find(*fat, u"OUTER\\INNER");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Count(), 0);
    EXPECT_TRUE(loop->Damaged);
    EXPECT_TRUE(loop->DamageFlags & DamageFolder);
    EXPECT_EQ(fat->DamageReason(*loop), "it starts at a cluster already read as another folder");
    EXPECT_TRUE(Find(*fat, u"OUTER")->Damaged);
    EXPECT_FALSE(Find(*fat, u"file.txt")->Damaged);
  }
}

// A FAT32 boot sector claiming 0xFFFFFFFF sectors per FAT on a large sparse
// file: the table held is bounded by the clusters, and the root (past the file
// behind such a FAT) is reported unreadable.
TEST(FatDamage, HugeFatSizeIsBoundedByTheClusters) {
  TempDir dir;
  const std::string image = dir / "fat32.img";
  MakeFat(image, "-F 32 -s 1", 40000);
  Patch(image, bpb::SectorsPerFat32, {0xFF, 0xFF, 0xFF, 0xFF});
  Truncate(image, std::int64_t(256) << 20);
  auto fat = OpenFat(image);
  ASSERT_NE(fat, nullptr);
  EXPECT_LE(std::int64_t(fat->Fat.size()), fat->SectorCount / fat->SectorsPerBlock + 2);
  EXPECT_TRUE(fat->RootUnreadable);
  EXPECT_TRUE(fat->GetRoot()->Damaged);
  EXPECT_EQ(fat->GetRoot()->Count(), 0);
  ASSERT_EQ(fat->Problems().size(), 1u);
  EXPECT_EQ(fat->Problems()[0].Text(), "the first FAT lies partly past the end of the volume or the file");
}

// Copying reads runs of consecutive clusters: a 3 MiB contiguous file comes in
// 1 MiB chunks, and the bytes are those of the file.
TEST(FatExtract, RunsOfClustersAreOneChunk) {
  Fat16Volume v({{"big.bin", 3 << 20}});
  auto fat = OpenFat(v.image);
  velDiskImageFile* big = Find(*fat, u"big.bin");
  ASSERT_NE(big, nullptr);
  std::vector<std::uint32_t> chunks;
  fat->OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind kind, const std::string&, std::uint32_t value, bool&) {
    if (kind == ExtractNotifyKind::BytesWritten) chunks.push_back(value);
  };
  bool ok = false;
  EXPECT_EQ(Extract(*fat, *big, &ok), ReadBytes(v.dir / "big.bin"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(chunks, (std::vector<std::uint32_t>{1 << 20, 1 << 20, 1 << 20}));
  EXPECT_EQ(fat->CountClusters(*big), 6144);

  // An abort answer stops the copy after the first chunk.
  chunks.clear();
  fat->OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind kind, const std::string&, std::uint32_t value,
                             bool& abort) {
    if (kind == ExtractNotifyKind::BytesWritten) chunks.push_back(value);
    abort = true;
  };
  EXPECT_EQ(Extract(*fat, *big, &ok).size(), 1u << 20);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace vel::test
