// The file list's rules that need no window: list order, header clicks,
// selection summaries and the large-folder text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Formatting.h"
#include "common/Text.h"
#include "image/FileListRules.h"

namespace vel::test {
namespace {

// A folder of hand-made entries for the sort and summary rules.
struct Entries {
  velDiskImageFile folder;
  // Adds an entry and returns a plain pointer to it; the folder member owns it, so the pointer
  // lasts as long as this object.
  velDiskImageFile* Add(const std::u16string& name, bool isFolder, std::int64_t size, double modified) {
    auto e = std::make_unique<velDiskImageFile>();
    e->Name = name;
    e->Attributes = isFolder ? AttrFolder : 0;
    e->Size = size;
    e->SetModified(modified);
    velDiskImageFile* raw = e.get();
    EXPECT_EQ(folder.AddChild(e), EntryAdded);
    return raw;
  }
};

// Builds the list row for an entry. The collation key is worked out here, before any comparison,
// and Icon is 0 for a folder or the given index for a file, which also picks the file's text in
// typeKeys.
ListItem Item(velDiskImageFile* e, int typeIndex) {
  ListItem item;
  item.Entry = e;
  item.Caption = e->Name.str();
  item.CaptionKey = CollationKey(item.Caption);
  item.Icon = e->IsFolder() ? 0 : typeIndex;
  item.EmptySize = e->IsFolder();
  return item;
}

TEST(FileListRules, CompareListItems) {
  Entries t;
  auto* up = t.Add(u"..", true, 0, 10);
  auto* apples = t.Add(u"apples", true, 0, 50);
  auto* zoo = t.Add(u"zoo", true, 0, 20);
  auto* big = t.Add(u"big.txt", false, 900, 30);
  auto* small = t.Add(u"small.dat", false, 10, 40);
  const ListItem iUp = Item(up, 0), iApples = Item(apples, 0), iZoo = Item(zoo, 0);
  const ListItem iBig = Item(big, 4), iSmall = Item(small, 5);
  // Type texts: index 4 "Text", index 5 "Data".
  const std::vector<std::string> typeKeys = {"", "", "", "", CollationKey(u"Text"), CollationKey(u"Data")};

  struct Case {
    const char* name;
    // The items are held by reference, so they must be declared before the table and outlive it.
    const ListItem& a;
    const ListItem& b;
    int sortColumn;
    int sign;
  };
  // The sort column is 1 for name, 2 for size, 3 for type and 4 for date; a minus sign means
  // descending and 0 no sorting. Folders turn round only for the date: "apples" (50) and "zoo"
  // (20) swap between 4 and -4 but stay in name order for -1 and -2.
  const Case cases[] = {
      {".. before a folder, any column", iUp, iApples, -4, -1},
      {".. before a file", iSmall, iUp, 2, 1},
      {".. equals itself", iUp, iUp, 1, 0},
      {"folders before files even descending", iBig, iZoo, -1, 1},
      {"folders by name when sorting by size descending", iApples, iZoo, -2, -1},
      {"folders by name when sorting by name descending", iApples, iZoo, -1, -1},
      {"folders by date ascending", iZoo, iApples, 4, -1},
      {"folders by date descending", iZoo, iApples, -4, 1},
      {"files by size", iSmall, iBig, 2, -1},
      {"files by size descending", iSmall, iBig, -2, 1},
      {"files by type text", iSmall, iBig, 3, -1},
      {"files by date", iBig, iSmall, 4, -1},
      {"files by name descending", iBig, iSmall, -1, 1},
      {"no sort column: files equal", iBig, iSmall, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int r = CompareListItems(c.a, c.b, c.sortColumn, typeKeys);
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the comparison.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

TEST(FileListRules, HeaderClicksAndLargeFolderText) {
  // The first argument is the current sort and the second the clicked column. The same column
  // flips its direction, and another one starts ascending whatever the old direction was.
  EXPECT_EQ(NextSortColumn(1, 1), -1);
  EXPECT_EQ(NextSortColumn(-1, 1), 1);
  EXPECT_EQ(NextSortColumn(-1, 2), 2);
  EXPECT_EQ(NextSortColumn(3, 2), 2);
  EXPECT_EQ(NextSortColumn(0, 4), 4);
  EXPECT_EQ(LargeFolderProgressText(0, 501), "Reading folder contents (0% done)");
  // 500 of 501 is 99.8 percent and is cut to 99, so 100% appears only when all entries are done.
  EXPECT_EQ(LargeFolderProgressText(500, 501), "Reading folder contents (99% done)");
  EXPECT_EQ(LargeFolderProgressText(501, 501), "Reading folder contents (100% done)");
}

TEST(FileListRules, SelectionSummary) {
  Entries t;
  const auto* a = t.Add(u"A.TXT", false, 1024, 0);
  const auto* b = t.Add(u"B.TXT", false, 2048, 0);
  const auto* c = t.Add(u"C.TXT", false, 1, 0);
  velDiskImageFile* docs = t.Add(u"Docs", true, 0, 0);
  auto inner = std::make_unique<velDiskImageFile>();
  inner->Name = u"inner.bin";
  inner->Size = 3000;
  ASSERT_EQ(docs->AddChild(inner), EntryAdded);
  const auto* more = t.Add(u"More", true, 0, 0);
  // Expected sizes go through FormatSize as well, so these checks cover the sums and the wording,
  // not how a size is written.
  const auto s = [](double bytes) { return FormatSize(bytes); };

  EXPECT_EQ(SelectionSummary({a}, "A.TXT"), "A.TXT (" + s(1024) + ")");
  // The folder's own size is 0; the 3000 bytes come from the file inside it.
  EXPECT_EQ(SelectionSummary({docs}, "Docs"), "Docs folder (" + s(3000) + ")");
  EXPECT_EQ(SelectionSummary({a, b, c}, "A.TXT"), "Selected 3 files (" + s(3073) + ")");
  EXPECT_EQ(SelectionSummary({docs, more}, "Docs"), "Selected 2 folders (" + s(3000) + ")");
  // Files and folder contents add up together: 1024 + 2048 + 3000 = 6072.
  EXPECT_EQ(SelectionSummary({a, b, docs}, "A.TXT"), "Selected 2 file(s) and 1 folder(s) (" + s(6072) + ")");
  EXPECT_EQ(SelectionSummary({}, ""), "");
  // An item without an entry adds nothing.
  EXPECT_EQ(SelectionSummary({a, nullptr}, "A.TXT"), "A.TXT (" + s(1024) + ")");
}

}  // namespace
}  // namespace vel::test
