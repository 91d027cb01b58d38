/*
 * Checks the tree of entries: adding and finding children by name or path, sorting, deleting, and
 * the sums, relative names and dates taken from it. A folder owns its children, so the cases hand
 * over a unique_ptr and keep a plain pointer for later comparison. Several cases sort or delete
 * first and look names up afterwards, because children change their positions while lookup by name
 * has to stay right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Text.h"
#include "image/vel_DiskImageFile.h"

namespace vel {
namespace {

// Makes an entry that belongs to no folder yet; the caller owns it until AddChild or AddEntry
// accepts it.
std::unique_ptr<velDiskImageFile> MakeEntry(std::u16string name, bool folder, std::int64_t size = 0) {
  auto e = std::make_unique<velDiskImageFile>();
  e->Name = std::move(name);
  e->Attributes = folder ? AttrFolder : AttrArchive;
  e->Size = size;
  return e;
}

velDiskImageFile* Add(velDiskImageFile& folder, std::u16string name, bool isFolder, std::int64_t size = 0) {
  auto e = MakeEntry(std::move(name), isFolder, size);
  // The address is read first because a successful AddChild empties e; from then on the folder
  // owns the entry. The result is checked with EXPECT since GoogleTest's ASSERT cannot be used in
  // a function that returns a value.
  velDiskImageFile* raw = e.get();
  EXPECT_EQ(folder.AddChild(e), EntryAdded);
  return raw;
}

TEST(EntryList, NamesDifferingOnlyInCaseAreBothKept) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  Add(root, u"readme", false);
  velDiskImageFile* second = Add(root, u"README", false);
  EXPECT_EQ(root.Count(), 2);
  // The lookup must return the entry with exactly this case, not the first one that matches when
  // case is ignored.
  EXPECT_EQ(root.FindEntry(u"README"), second);
  auto dup = MakeEntry(u"README", false);
  EXPECT_EQ(root.AddChild(dup), NameExists);
  EXPECT_NE(dup, nullptr);  // the caller keeps what was not added
}

TEST(EntryList, FindEntryWalksOnlyThroughFolders) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  Add(root, u"a", false);
  velDiskImageFile* docs = Add(root, u"docs", true);
  velDiskImageFile* deep = Add(*docs, u"deep.txt", false);
  EXPECT_EQ(root.FindEntry(u"a\\b"), nullptr);        // a is a file
  EXPECT_EQ(root.FindEntry(u"missing\\b"), nullptr);  // a is missing
  EXPECT_EQ(root.FindEntry(u"\\docs"), nullptr);      // a leading "\" finds nothing
  EXPECT_EQ(root.FindEntry(u"docs\\deep.txt"), deep);
  EXPECT_EQ(deep->Parent, docs);
}

// Fault: a name holding "\" (legal in Rock Ridge and on Linux) was split as a path
// and dropped from the tree.
TEST(EntryList, ChildWithBackslashInNameIsKept) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  velDiskImageFile* odd = Add(root, u"a\\b", false);
  EXPECT_EQ(root.Count(), 1);
  // FindChild takes the text as one whole name, whereas FindEntry splits it at each "\", so a name
  // like this is looked up with FindChild.
  EXPECT_EQ(root.FindChild(u"a\\b"), odd);
  EXPECT_EQ(velDiskImageFile::RelativeName(odd, &root), u"a\\b");
}

TEST(EntryList, AddEntryByPath) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  Add(root, u"docs", true);
  // The entry has no name of its own. That it is found as docs\x.txt afterwards shows that
  // AddEntry names it from the last part of the path.
  auto e = MakeEntry(u"", false);
  // A refused entry stays with the caller, so the same e can be offered again on the next line.
  EXPECT_EQ(root.AddEntry(u"nope\\x.txt", e), FolderMissing);
  EXPECT_EQ(root.AddEntry(u"docs\\x.txt", e), EntryAdded);
  EXPECT_NE(root.FindEntry(u"docs\\x.txt"), nullptr);
}

TEST(EntryList, ItemsOutOfRangeThrowsWithIndex) {
  velDiskImageFile root;
  try {
    root.Items(3);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "FileList Index (3) is out of bounds");
  }
  // Deleting at an index that does not exist returns 1 and does not throw as Items does; 0 means
  // the entry was deleted.
  EXPECT_EQ(root.DeleteEntry(0), 1);
}

TEST(EntryList, SortPutsDotDotThenFoldersThenFilesInLocaleOrder) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  Add(root, u"zeta", false);
  Add(root, u"..", true);
  Add(root, u"Alpha", true);
  Add(root, u"beta", false);
  root.SortTree();
  ASSERT_EQ(root.Count(), 4);
  EXPECT_EQ(root.Items(0)->Name, u"..");
  EXPECT_EQ(root.Items(1)->Name, u"Alpha");
  EXPECT_EQ(root.Items(2)->Name, u"beta");
  EXPECT_EQ(root.Items(3)->Name, u"zeta");
  // The comparison function must agree with the order the sort produced: "beta" comes before
  // "zeta".
  EXPECT_LT(CompareEntries(*root.Items(2), *root.Items(3)), 0);
}

// Folders of mostly ASCII names with a few others, of mostly others, and small
// ones: each sorts exactly as the collator orders the names one pair at a time.
TEST(EntryList, MixedNamesSortInTheCollatorsOrder) {
  const std::u16string ascii[] = {u"cafe",   u"Cafe 2", u"zebra", u"Apple", u"apple",
                                  u"b-side", u"B side", u"x10",   u"x9"};
  const std::u16string others[] = {u"caf\u00E9", u"\u00C4pfel", u"\u00E9t\u00E9", u"\u65E5\u672C", u"Zo\u00EB"};
  // The share of names outside ASCII runs from 2 in 1202 through 130 in 1330 to 400 in 1600, and
  // the small folder has 5 in 14, so a sort that treats the two kinds of names apart is tried at
  // several mixes.
  const struct {
    const char* name;
    int asciiNames, otherNames;
  } cases[] = {
      {"large, a few outside ASCII", 1200, 2},
      {"large, a tenth outside ASCII", 1200, 130},
      {"large, many outside ASCII", 1200, 400},
      {"small", 9, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    velDiskImageFile root;
    root.Attributes = AttrFolder;
    std::vector<std::u16string> names;
    const auto number = [](int k) {
      std::u16string text;
      for (const char ch : std::to_string(k)) text += char16_t(ch);
      return text;
    };
    // The number keeps the names distinct, as AddChild refuses a repeated one. For example k = 10
    // takes ascii[1] and gives "Cafe 2 10".
    for (int k = 0; k < c.asciiNames; ++k) names.push_back(ascii[k % 9] + u" " + number(k));
    for (int k = 0; k < c.otherNames; ++k) names.push_back(others[k % 5] + u" " + number(k));
    for (const auto& n : names) Add(root, n, false);
    root.SortTree();
    // The reference order comes from comparing pairs directly. std::sort is not stable, so the
    // exact match below needs a comparison that puts different names in one fixed order.
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return CompareNamesLocale(a, b) < 0; });
    ASSERT_EQ(root.Count(), int(names.size()));
    for (int i = 0; i < root.Count(); ++i) EXPECT_EQ(root.Items(i)->Name, names[std::size_t(i)]) << i;
  }
}

TEST(EntryList, LargeFolderStaysFindableAfterSortAndDelete) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  // The letter comes from i % 26 and the last character from i / 26, so each i has its own name: 0
  // gives "fA0" and 27 gives "fB1". From i = 260 the last character runs past "9" into the
  // characters after it.
  for (int i = 0; i < 500; ++i)
    Add(root, u"f" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26), false);
  root.SortTree();
  ASSERT_EQ(root.DeleteEntry(root.IndexOf(u"fA0")), 0);
  EXPECT_EQ(root.FindChild(u"fA0"), nullptr);
  // Starts at 1 because i = 0 is "fA0", deleted above. The others must be found although the sort
  // and the deletion moved them.
  for (int i = 1; i < 500; ++i) {
    const std::u16string name = u"f" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26);
    ASSERT_NE(root.FindChild(name), nullptr);
    EXPECT_EQ(root.FindChild(name)->Name, name);
  }
}

// A folder past 65,535 children widens its index: every child stays findable, and
// names taken before and after are refused.
TEST(EntryList, FolderPastSixtyFiveThousandChildren) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  const auto name = [](int i) { return u"n" + Utf8ToUtf16(std::to_string(i)); };
  constexpr int kCount = 70000;
  for (int i = 0; i < kCount; ++i) Add(root, name(i), false);
  // The first and last names, and the two at the 16-bit limit, where an index that loses entries
  // while it widens would show.
  for (const int taken : {0, 65534, 65535, kCount - 1}) {
    auto again = MakeEntry(name(taken), false);
    EXPECT_EQ(root.AddChild(again), NameExists) << taken;
  }
  root.SortTree();
  // Deleting after the sort shifts the children behind the gap, so the wide index has to follow
  // both changes.
  ASSERT_EQ(root.DeleteEntry(root.IndexOf(name(7))), 0);
  for (int i = 0; i < kCount; ++i) {
    const velDiskImageFile* found = root.FindChild(name(i));
    if (i == 7) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr) << i;
    ASSERT_TRUE(found->Name == name(i)) << i;
  }
}

TEST(EntryList, CountsSizesAndNames) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  Add(root, u"..", true);
  Add(root, u".", true);
  Add(root, u"one", false, 10);
  Add(root, u"two", false, 20);
  velDiskImageFile* sub = Add(root, u"sub", true);
  velDiskImageFile* inner = Add(*sub, u"inner", false, 5);
  std::int64_t folders = 0, files = 0;
  root.CountEntries(folders, files);
  // Only "sub" counts as a folder, since "." and ".." are left out. The three files include
  // "inner", so the count goes down into subfolders.
  EXPECT_EQ(folders, 1);
  EXPECT_EQ(files, 3);
  // 10 + 20 from the root's own files and 5 from "inner" inside "sub".
  EXPECT_EQ(root.TotalSize(), 35);
  EXPECT_EQ(Add(root, u"empty", true)->TotalSize(), 0);
  // Damage does not take an entry's size out of the total.
  inner->Damaged = true;
  EXPECT_EQ(inner->TotalSize(), 5);
  sub->SetShortName("SUB");
  inner->SetShortName("INNER");
  EXPECT_EQ(velDiskImageFile::RelativeName(inner, sub), u"inner");
  // With no base the path runs up to the root but leaves the root itself out; with a base it
  // starts below that folder.
  EXPECT_EQ(velDiskImageFile::RelativeName(inner, nullptr), u"sub\\inner");
  EXPECT_EQ(velDiskImageFile::RelativeShortName(inner, nullptr), "SUB\\INNER");
}

// The three dates stay independent whatever order they are set in, though an entry
// keeps the creation and access dates apart only where they differ.
TEST(EntryList, DatesAreIndependentInAnyOrder) {
  // 0.0 and -0.0 compare equal but differ in their bits. An entry that merged them as the same
  // date would lose the sign, which is why the checks compare bit patterns.
  const TDateTime values[] = {0.0, -0.0, 1.5, 45000.25};
  velDiskImageFile e;
  TDateTime created = 0, modified = 0, accessed = 0;
  const auto bits = [](TDateTime d) { return std::bit_cast<std::uint64_t>(d); };
  // A fixed seed makes each run take the same steps, so a failing step number can be reproduced.
  std::uint32_t seed = 12345;
  for (int step = 0; step < 2000; ++step) {
    seed = seed * 1103515245u + 12345u;
    // Each date is picked by its own bits of the seed. With four values, equal and different dates
    // both come up often, so the entry keeps switching between the shared and the separate form.
    const TDateTime a = values[(seed >> 8) % 4], b = values[(seed >> 12) % 4], c = values[(seed >> 16) % 4];
    switch ((seed >> 20) % 5) {
      case 0: e.SetCreated(created = a); break;
      case 1: e.SetModified(modified = a); break;
      case 2: e.SetAccessed(accessed = a); break;
      // The assignments inside the call update the expected values together with the entry, so the
      // two cannot drift apart.
      case 3: e.SetDates(created = a, modified = b, accessed = c); break;
      default:
        // Clearing is kept rare so that dates mostly build up over many steps; on the other steps
        // of this branch nothing changes and the old dates are checked again.
        if (step % 7 == 0) {
          e.Clear();
          created = modified = accessed = 0;
        }
    }
    ASSERT_EQ(bits(e.Created()), bits(created)) << step;
    ASSERT_EQ(bits(e.Modified()), bits(modified)) << step;
    ASSERT_EQ(bits(e.Accessed()), bits(accessed)) << step;
  }
}

TEST(EntryList, NewEntryIsDamagedUntilChecked) {
  velDiskImageFile e;
  EXPECT_TRUE(e.Damaged);
  e.Damaged = false;
  // Clear must bring back the unchecked state, so an entry that is used again does not keep an
  // earlier verdict.
  e.Clear();
  EXPECT_TRUE(e.Damaged);
}

}  // namespace
}  // namespace vel
