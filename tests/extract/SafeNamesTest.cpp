// The one naming rule: every name one safe component, the children of a folder
// distinct, a name that needs no change keeping it.
#include <gtest/gtest.h>

#include <memory>

#include "extract/SafeNames.h"
#include "image/vel_DiskImageFile.h"

namespace vel {
namespace {

velDiskImageFile* Add(velDiskImageFile& folder, const std::u16string& name, bool isFolder = false) {
  auto entry = std::make_unique<velDiskImageFile>();
  entry->Name = name;
  entry->Attributes = isFolder ? AttrFolder : 0;
  velDiskImageFile* added = entry.get();
  EXPECT_EQ(folder.AddChild(entry), EntryAdded);
  return added;
}

TEST(SafeNames, OneComponentWhateverTheBytes) {
  const struct {
    std::string name, safe;
    bool replaced;
  } cases[] = {
      {"plain.txt", "plain.txt", false},
      {"", "_", true},
      {".", "_", true},
      {"..", "__", true},
      {"../x", ".._x", true},
      {std::string("a\0b", 3), "a_b", true},
      {"\x1b[31m", "_[31m", true},
      {"a\x7f", "a_", true},
      {"c1\xc2\x85!", "c1_!", true},
      {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0", false},  // é, no-break space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.safe);
    bool replaced = !c.replaced;
    EXPECT_EQ(SafeComponent(c.name, replaced), c.safe);
    EXPECT_EQ(replaced, c.replaced);
  }
}

// Names made equal are numbered apart, never onto a name another child has; the
// folder links get none.
TEST(SafeNames, SiblingsGetDistinctNames) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  Add(root, u"..", true);
  velDiskImageFile* slash = Add(root, u"a/b");
  velDiskImageFile* plain = Add(root, u"a_b");
  velDiskImageFile* taken = Add(root, u"a_b (2)");
  velDiskImageFile* control = Add(root,
                                  u"a\x01"
                                  u"b");
  velDiskImageFile* file = Add(root, u"x?.txt");
  velDiskImageFile* other = Add(root, u"x\x1b.txt");
  velDiskImageFile* folder = Add(root, u"d.d\x02", true);
  velDiskImageFile* folder2 = Add(root, u"d.d\x03", true);
  const FolderNames names(root, false);
  const auto nameOf = [&](const velDiskImageFile* e) { return names.Name(root.IndexOf(e->Name)); };
  EXPECT_EQ(names.Name(root.IndexOf(u"..")), "");
  EXPECT_EQ(nameOf(plain), "a_b");
  EXPECT_EQ(nameOf(taken), "a_b (2)");
  EXPECT_EQ(nameOf(slash), "a_b (3)");
  EXPECT_EQ(nameOf(control), "a_b (4)");
  EXPECT_EQ(nameOf(file), "x?.txt");
  EXPECT_EQ(nameOf(other), "x_.txt");
  EXPECT_EQ(nameOf(folder), "d.d_");
  EXPECT_EQ(nameOf(folder2), "d.d_ (2)");  // a folder's dot is no extension
  EXPECT_TRUE(names.Unsafe(root.IndexOf(slash->Name)) && names.Numbered(root.IndexOf(slash->Name)));
  EXPECT_FALSE(names.Unsafe(root.IndexOf(plain->Name)) || names.Numbered(root.IndexOf(plain->Name)));
  EXPECT_EQ(names.Find("a_b (3)"), root.IndexOf(slash->Name));
  EXPECT_EQ(names.Find(".."), -1);
  EXPECT_EQ(SafePathOf(*slash, nullptr, false), "a_b (3)");
}

}  // namespace
}  // namespace vel
