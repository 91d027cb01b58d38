// The texts of the file properties window that need no widget.
#include <gtest/gtest.h>

#include "image/ImageProperties.h"

namespace vel {
namespace {

// Offsets are padded to eight digits but never cut, so 24 becomes 00000018h while an eleven-digit
// value keeps all its digits. Plain numbers get no padding, and zero still shows one digit.
TEST(ImagePropertiesTest, HexadecimalTexts) {
  EXPECT_EQ(HexOffset(24), "00000018h");
  EXPECT_EQ(HexOffset(0x2A30), "00002A30h");
  EXPECT_EQ(HexOffset(0x123456789AB), "123456789ABh");
  EXPECT_EQ(HexNumber(0x1F), "1Fh");
  EXPECT_EQ(HexNumber(0), "0h");
  EXPECT_EQ(HexByte(0xF0), "F0h");
}

TEST(ImagePropertiesTest, AttributeText) {
  // The values are FAT attribute bits. 0x21 is archive plus read-only, and read-only has no word
  // of its own, so 0x01 alone falls back to "Normal". 0x16 is 0x10 + 0x04 + 0x02, listed as
  // directory, hidden, system.
  const std::pair<std::uint8_t, const char*> cases[] = {{0x21, "Archive"},
                                                        {0x01, "Normal"},
                                                        {0x00, "Normal"},
                                                        {0x16, "Directory, Hidden, System"},
                                                        {0x37, "Directory, Hidden, System, Archive"}};
  // The cast makes a failure print the number, since a std::uint8_t would be streamed as a
  // character.
  for (const auto& [attributes, text] : cases) EXPECT_EQ(AttributeText(attributes), text) << int(attributes);
}

TEST(ImagePropertiesTest, DamageTextOneLinePerFlagInOrder) {
  EXPECT_EQ(DamageText(0), "No errors");
  // The end flag is named first here, yet the start line comes first in the text, because the
  // order is fixed by the function. Lines are joined by a CR LF pair, with none after the last.
  EXPECT_EQ(DamageText(DamageEndBeyondImage | DamageStartBeyondImage),
            "The file start offset exceeds the image size\r\nThe file end offset exceeds the image size");
  EXPECT_EQ(DamageText(DamageBrokenChain | DamageFolder),
            "The cluster chain is broken.\r\nThe folder is damaged and/or contains damaged items.");
  // A kind found beyond the five classic flags still has a line of its own.
  EXPECT_NE(DamageText(DamageCompressed), "No errors");
}

std::unique_ptr<velDiskImageFile> Entry(const char16_t* name, std::int64_t size, bool folder) {
  auto e = std::make_unique<velDiskImageFile>();
  e->Name = name;
  e->Size = size;
  e->Attributes = folder ? AttrFolder : AttrArchive;
  return e;
}

TEST(ImagePropertiesTest, SelectionCountsEverythingBelowItsFolders) {
  // Two files of 100 bytes and a folder holding a 300-byte file and an empty folder.
  auto a = Entry(u"a.txt", 100, false), b = Entry(u"b.txt", 100, false), folder = Entry(u"dir", 0, true);
  auto inner = Entry(u"c.txt", 300, false), empty = Entry(u"empty", 0, true), dot = Entry(u"..", 0, true);
  // The ".." entry must not be counted, or the folder total below would be 3.
  folder->AddChild(dot);
  folder->AddChild(inner);
  folder->AddChild(empty);
  // The selected entries stay owned by this test, and only plain pointers are passed. Files are a,
  // b and c, folders are "dir" and "empty", and the size is 100 + 100 + 300 = 500.
  const SelectionCounts counts = CountSelection({a.get(), b.get(), folder.get()});
  EXPECT_EQ(counts.Files, 3);
  EXPECT_EQ(counts.Folders, 2);
  EXPECT_EQ(counts.Size, 500);
  EXPECT_EQ(CountsText(counts.Files, counts.Folders), "3 Files, 2 Folders");
}

}  // namespace
}  // namespace vel
