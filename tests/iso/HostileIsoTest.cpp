// Crafted CD images that try to make loading do unbounded work or lose entries:
// the work must stay bounded by the image, the damage visible.
#include <gtest/gtest.h>

#include "CraftedIso.h"
#include "IsoSupport.h"
#include "image/FileFormats.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

std::int64_t CountEntries(const velDiskImageFile& folder) {
  std::int64_t n = 0;
  for (int i = 0; i < folder.Count(); ++i) {
    const velDiskImageFile& child = *folder.Items(i);
    if (child.IsDot() || child.IsDotDot()) continue;
    n += 1 + (child.IsFolder() ? CountEntries(child) : 0);
  }
  return n;
}

constexpr std::uint32_t kClaims4GiB = 0xFFFFF800;

// Folders whose extents overlap: each block holds a record of a folder of 4 GiB
// starting at the next block, so every folder's extent covers all the later ones.
TEST(HostileIsoTest, OverlappingFoldersAreParsedOnce) {
  TempDir dir;
  constexpr std::uint32_t kFolders = 300, kFirst = 18;
  CraftedIso iso(kFirst + kFolders + 1);
  iso.SetRoot(kFirst, kClaims4GiB);
  for (std::uint32_t k = 0; k < kFolders; ++k)
    iso.AddRecord(kFirst + k, "D" + std::to_string(k), kFirst + k + 1, kClaims4GiB, true);
  iso.Write(dir / "overlap.iso");

  auto image = OpenIso(dir / "overlap.iso");
  ASSERT_TRUE(image && image->IsOpen);
  const std::int64_t fileBlocks = image->FileSize / 2048;
  EXPECT_LE(image->Stats.DirectoryBlocksParsed, fileBlocks);
  // Every record is filed once: the root reads all the blocks, nothing else is entered.
  EXPECT_LE(CountEntries(*image->GetRoot()), std::int64_t(kFolders));
  EXPECT_TRUE(image->GetRoot()->Damaged);
  velDiskImageFile* first = image->GetRoot()->FindChild(u"D0");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Damaged);
}

// A root that claims 4 GiB on a sparse file: read in short runs, never in one buffer.
TEST(HostileIsoTest, HugeRootIsReadInShortRuns) {
  TempDir dir;
  CraftedIso iso(20);
  iso.SetRoot(18, kClaims4GiB);
  iso.AddDots(18, kClaims4GiB, 18);
  iso.AddRecord(18, "A.TXT;1", 19, 5, false);
  iso.Write(dir / "huge-root.iso", std::int64_t(64) << 20);

  auto image = OpenIso(dir / "huge-root.iso");
  ASSERT_TRUE(image && image->IsOpen);
  EXPECT_LE(image->Stats.LargestDirectoryRead, 64u * 1024);
  EXPECT_EQ(image->Stats.DirectoryBlocksParsed, image->FileSize / 2048 - 18);
  EXPECT_NE(image->GetRoot()->FindChild(u"A.TXT"), nullptr);
  EXPECT_TRUE(image->GetRoot()->Damaged);
}

std::vector<std::uint8_t> CeEntry(std::uint32_t block, std::uint32_t length) {
  std::vector<std::uint8_t> e = {'C', 'E', 28, 1};
  for (const std::uint32_t v : {block, 0u, length})
    for (int half = 0; half < 2; ++half)
      for (int k = 0; k < 4; ++k) e.push_back(std::uint8_t(v >> (8 * (half == 0 ? k : 3 - k))));
  return e;
}

// Rock Ridge names "." and ".." on ordinary folders keep their contents under safe
// names; a name joined from pieces past 255 bytes is cut and marked.
TEST(HostileIsoTest, RockRidgeDotNamesAndOverlongNames) {
  TempDir dir;
  CraftedIso iso(23);
  iso.SetRoot(18, 2048);
  iso.AddDots(18, 2048, 18, true);
  iso.AddRecord(18, "A", 19, 2048, true, NmEntry("."));
  iso.AddRecord(18, "B", 20, 2048, true, NmEntry(".."));
  std::vector<std::uint8_t> su = NmEntry(std::string(150, 'n'), 1);
  const auto ce = CeEntry(21, 151);
  su.insert(su.end(), ce.begin(), ce.end());
  iso.AddRecord(18, "C.TXT;1", 22, 3, false, su);
  // 150 + 104 bytes, then an "é" whose second byte would be byte 256.
  const auto tail = NmEntry(std::string(104, 'm') + "\xC3\xA9" + std::string(40, 'z'));
  iso.Put(21 * 2048, tail);
  iso.AddDots(19, 2048, 18);
  iso.AddRecord(19, "X.TXT;1", 22, 3, false, NmEntry("x.txt"));
  iso.AddDots(20, 2048, 18);
  iso.AddRecord(20, "Y.TXT;1", 22, 3, false, NmEntry("y.txt"));
  iso.Write(dir / "names.iso");

  auto image = OpenIso(dir / "names.iso", "rockridge");
  ASSERT_TRUE(image && image->IsOpen);
  velDiskImageFile& root = *image->GetRoot();
  EXPECT_NE(root.FindEntry(u"_\\x.txt"), nullptr);
  EXPECT_NE(root.FindEntry(u"__\\y.txt"), nullptr);
  const velDiskImageFile* cut = nullptr;
  for (int i = 0; i < root.Count(); ++i)
    if (root.Items(i)->Name.str().starts_with(u"nnn")) cut = root.Items(i);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->Name, std::u16string(150, u'n') + std::u16string(104, u'm'));
  EXPECT_TRUE(cut->Damaged);
  EXPECT_TRUE(cut->DamageFlags & DamageName);
}

}  // namespace
}  // namespace vel::test
