#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"
#include "image/EntryName.h"
#include "image/vel_DiskImageFile.h"

namespace vel {
namespace {

// Names on each side of the two forms (one byte a unit below 0x100, two above) and
// of the inline room (29 bytes: 29 narrow units, 14 wide ones).
const std::vector<std::pair<const char*, std::u16string>>& Cases() {
  static const std::vector<std::pair<const char*, std::u16string>> cases = {
      {"empty", u""},
      {"ascii", u"readme.txt"},
      {"latin-1", u"caf\u00E9 \u00FF\u00A0"},
      {"a NUL unit", std::u16string(u"a\0b", 3)},
      {"29 narrow units", std::u16string(29, u'n')},
      {"30 narrow units", std::u16string(30, u'n')},
      {"14 wide units", std::u16string(13, u'w') + u"\u0100"},
      {"15 wide units", std::u16string(14, u'w') + u"\u65E5"},
      {"a lone surrogate", u"x\xD800y"},
      {"a pair", u"\xD83D\xDE00.png"},
      {"long narrow", std::u16string(200, u'\u00E9')},
      {"long", std::u16string(300, u'\u00E9') + u"\u4E2D"},
  };
  return cases;
}

TEST(EntryName, HoldsEveryNameAsItsUtf16Units) {
  for (const auto& [what, text] : Cases()) {
    SCOPED_TRACE(what);
    EntryName name(text);
    EXPECT_EQ(name.str(), text);
    EXPECT_EQ(name.size(), text.size());
    EXPECT_EQ(name.empty(), text.empty());
    EXPECT_TRUE(name == text);
    EXPECT_EQ(name.Hash(), EntryName::Hash(text));
    EXPECT_EQ(name.Utf8(), Utf16ToUtf8(text));
    for (std::size_t i = 0; i < text.size(); ++i) ASSERT_EQ(name[i], text[i]) << i;
    name.WithUtf16([&](std::u16string_view units) { EXPECT_EQ(units, text); });
    // One unit more or less, or another last unit, is another name.
    EXPECT_FALSE(name == text + u"x");
    if (!text.empty()) {
      EXPECT_FALSE(name == std::u16string_view(text).substr(1));
      std::u16string other = text;
      other.back() = char16_t(other.back() ^ 0x100);
      EXPECT_FALSE(name == other);
      EXPECT_FALSE(name == EntryName(other));
    }
    // Copies, moves and assignment of a name's own units.
    EntryName copy(name);
    EntryName moved(std::move(copy));
    EXPECT_TRUE(moved == name);
    EXPECT_TRUE(copy.empty());
    copy = moved;
    EXPECT_TRUE(copy == text);
    copy = copy.str();
    EXPECT_TRUE(copy == text);
    if (!copy.IsNarrow()) copy = copy.Wide();
    EXPECT_TRUE(copy == text);
    copy = std::u16string_view(copy.str()).substr(0, text.size() / 2);
    EXPECT_TRUE(copy == text.substr(0, text.size() / 2));
  }
}

// Every name of a large folder is found by its units, and taken names are refused,
// whichever form holds them.
TEST(EntryName, LargeFolderFindsNamesOfBothForms) {
  velDiskImageFile root;
  root.Attributes = AttrFolder;
  std::vector<std::u16string> names;
  for (int i = 0; i < 300; ++i) {
    std::u16string text = Cases()[std::size_t(i) % Cases().size()].second;
    for (const char c : std::to_string(i)) text += char16_t(c);
    names.push_back(text);
    auto e = std::make_unique<velDiskImageFile>();
    e->Name = text;
    ASSERT_EQ(root.AddChild(e), EntryAdded) << i;
  }
  for (const std::u16string& text : names) {
    auto again = std::make_unique<velDiskImageFile>();
    again->Name = text;
    EXPECT_EQ(root.AddChild(again), NameExists);
  }
  root.SortTree();
  for (const std::u16string& text : names) {
    const velDiskImageFile* found = root.FindChild(text);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name.str(), text);
    EXPECT_EQ(root.IndexOf(found->Name), root.IndexOf(text));
  }
  EXPECT_EQ(root.FindChild(u"caf\u00E9 \u00FF\u00A0"), nullptr);
}

}  // namespace
}  // namespace vel
