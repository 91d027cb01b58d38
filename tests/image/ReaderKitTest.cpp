// The reader kit of the image base: damage recorded with its reason, volume
// problems, per-entry data emptied with the tree.
#include <gtest/gtest.h>

#include <memory>

#include "image/ImageProperties.h"
#include "image/vel_DiskImage.h"

namespace vel {
namespace {

// A reader whose CheckEntry finds nothing wrong and whose tree is made by hand.
class KitImage : public velDiskImage {
public:
  KitImage() { Root->Attributes = AttrFolder; }
  EntryData<int> Clusters{*this};
  bool CheckEntry(velDiskImageFile& entry) override {
    entry.DamageFlags = 0;
    return false;
  }
  velDiskImageFile& Add(velDiskImageFile& folder, const std::u16string& name, bool isFolder) {
    auto entry = std::make_unique<velDiskImageFile>();
    entry->Name = name;
    if (isFolder) entry->Attributes = AttrFolder;
    velDiskImageFile* raw = entry.get();
    EXPECT_EQ(folder.AddChild(entry), EntryAdded);
    return *raw;
  }
};

TEST(ReaderKit, MarkedDamageOutlivesCheckEntryAndKeepsTheFirstReason) {
  KitImage image;
  velDiskImageFile& docs = image.Add(*image.Root, u"Docs", true);
  velDiskImageFile& file = image.Add(docs, u"a.bin", false);
  velDiskImageFile& fine = image.Add(docs, u"b.bin", false);
  image.MarkDamaged(file, DamageStartBeyondImage, "starts beyond the end of the image");
  image.MarkDamaged(file, DamageBrokenChain, "its cluster chain loops");
  image.CheckTree();

  EXPECT_TRUE(file.Damaged);
  EXPECT_EQ(file.DamageFlags, std::uint32_t(DamageStartBeyondImage | DamageBrokenChain));
  EXPECT_EQ(image.DamageReason(file), "starts beyond the end of the image");
  EXPECT_FALSE(fine.Damaged);
  EXPECT_EQ(image.DamageReason(fine), "");
  // The folder above is damaged for what it holds, not in itself.
  EXPECT_TRUE(docs.Damaged);
  EXPECT_EQ(image.DamageReason(docs), "holds damaged entries");
  EXPECT_FALSE(image.HasOwnDamage(docs));
  EXPECT_TRUE(image.HasOwnDamage(file));
  EXPECT_EQ(EntryDamageText(image, file),
            "Starts beyond the end of the image.\r\nThe file start offset exceeds the image size\r\n"
            "The cluster chain is broken.");
}

TEST(ReaderKit, TheTreeTakesItsMarksAndEntryDataWithIt) {
  KitImage image;
  velDiskImageFile& docs = image.Add(*image.Root, u"Docs", true);
  velDiskImageFile& file = image.Add(docs, u"a.bin", false);
  velDiskImageFile& other = image.Add(*image.Root, u"c.bin", false);
  image.Clusters[file] = 7;
  image.Clusters[other] = 9;
  image.MarkDamaged(file, DamageFolder, "a record runs past the folder's end");
  image.AddProblem("the backup boot region", "exFAT", "has a wrong checksum");

  // A folder read again forgets what was recorded below it, and only that.
  image.ForgetBranch(docs);
  EXPECT_FALSE(image.Clusters.Contains(file));
  EXPECT_EQ(image.MarkedDamage(file), 0u);
  ASSERT_NE(image.Clusters.Find(other), nullptr);
  EXPECT_EQ(*image.Clusters.Find(other), 9);

  image.MarkDamaged(other, DamageEndBeyondImage, "ends beyond the end of the image");
  image.ClearTree();
  EXPECT_TRUE(image.Clusters.Empty());
  EXPECT_EQ(image.Root->Count(), 0);
  ASSERT_EQ(image.Problems().size(), 1u);  // problems belong to the volume, not the tree
  EXPECT_EQ(image.Problems()[0].Text(), "the backup boot region has a wrong checksum");
  EXPECT_EQ(image.ProblemsOf("exFAT").size(), 1u);
  EXPECT_TRUE(image.ProblemsOf("UDF").empty());
  EXPECT_EQ(ProblemRows(image), (InfoRows{{"exFAT:", "the backup boot region has a wrong checksum"}}));

  image.Clear();
  EXPECT_TRUE(image.Problems().empty());
}

}  // namespace
}  // namespace vel
