// Every fixture made by mkfs.fat and mtools lists the same names, sizes and dates as
// mdir, and every file's data equals mcopy's copy.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Text.h"
#include "tests/fat/FatSupport.h"

namespace vel::test {
namespace {

// Builds FAT images with mkfs.fat and mtools and checks that the reader sees the same tree and
// data as mtools does. A table row gives the format options, the size and a fill function, and the
// single parameterised test formats, fills, lists and extracts in that order. The mdir listing is
// the reference: it drives the comparison with the command line listing and then the extraction
// loop, which looks up its paths in the opened image. The fill functions build on FillMixed, so
// the basic set of names is present in every fixture.
struct Fixture {
  // Becomes the suffix of the test's name, so it must be unique and hold just letters, digits and
  // underscores.
  const char* name;
  const char* mkfs;
  int sizeKb;
  // Fills the image; dir is a scratch folder for host files.
  void (*fill)(const std::string& image, const TempDir& dir);
};

// Long names of 13 and 14 characters, names that need case flags or a long name,
// non-ASCII names, an empty file, a file over many clusters, nested folders.
void FillMixed(const std::string& image, const TempDir& dir) {
  // At 512-byte clusters the 300000-byte file takes 586 of them, so its data follows a long chain;
  // the empty file has none.
  const std::vector<std::pair<std::string, std::size_t>> files = {{"readme.txt", 3},
                                                                  {"Quarterly report.txt", 1536},
                                                                  {"ABCDEFGHIJKLM", 13},
                                                                  {"ABCDEFGHIJKLMN", 14},
                                                                  {"empty", 0},
                                                                  {"MixedCase.Txt", 700},
                                                                  {"UPPER.TXT", 10},
                                                                  {"Größe.txt", 20},
                                                                  {"日本語の名前.txt", 30},
                                                                  {"many clusters.bin", 300000},
                                                                  {"a.b.c.d", 5},
                                                                  {"NOEXT", 1}};
  std::string names;
  for (const auto& [name, size] : files) {
    MakeHostFile(dir / name, size, std::uint8_t(size));
    names += " " + Quote(dir / name);
  }
  // The list starts with a space, so it can be joined straight to the command word.
  Mtools(image, "mcopy" + names + " ::/");
  // Parents come before children, because mmd does not create missing parents.
  Mtools(image, "mmd ::/Docs ::/Docs/Deeper ::/Docs/Deeper/Deepest");
  Mtools(image, "mcopy " + Quote(dir / "Quarterly report.txt") + " ::/Docs/");
  Mtools(image, "mcopy " + Quote(dir / "readme.txt") + " ::/Docs/Deeper/Deepest/");
}

void FillFloppy(const std::string& image, const TempDir& dir) {
  FillMixed(image, dir);
  // A FAT label is stored as an entry of the root directory, and it must not turn up in the
  // listing as a file.
  Mtools(image, "mlabel ::MYDISK");
}

// A folder of more than 600 entries, each with a long name.
void FillLargeFolder(const std::string& image, const TempDir& dir) {
  FillMixed(image, dir);
  std::filesystem::create_directory(dir / "Many");
  // File i holds i bytes, so number 0 is empty. A name of 18 to 20 characters needs two long-name
  // entries and a short one: 620 * 3 * 32 bytes is 59520, over 116 clusters of 512 bytes.
  for (int i = 0; i < 620; ++i) MakeHostFile(dir / ("Many/entry number " + std::to_string(i) + ".txt"), std::size_t(i));
  Mtools(image, "mcopy -s " + Quote(dir / "Many") + " ::/");
}

// A root directory spanning several clusters.
void FillWideRoot(const std::string& image, const TempDir& dir) {
  FillMixed(image, dir);
  std::string names;
  // Names of 28 or 29 characters take four directory entries, 128 bytes. Eighty of them fill 10240
  // bytes: 20 clusters of 512 bytes, or 2.5 of 4096.
  for (int i = 0; i < 80; ++i) {
    const std::string name = "root file with a long name " + std::to_string(i);
    MakeHostFile(dir / name, std::size_t(i * 37));
    names += " " + Quote(dir / name);
  }
  Mtools(image, "mcopy" + names + " ::/");
}

// The cluster count decides the FAT type, so size and cluster size must fit together: FAT32 needs
// at least 65525 clusters, and 300000 KiB at 4 KiB per cluster gives just under 75000.
const Fixture kFixtures[] = {
    {"fat12_floppy", "-F 12 -n MYDISK", 1440, FillFloppy},
    {"fat16_large_folder", "-F 16 -s 1", 8192, FillLargeFolder},
    {"fat32_wide_root", "-F 32 -s 1", 40000, FillWideRoot},
    {"fat16_4096_sectors", "-F 16 -S 4096 -s 1", 20000, FillMixed},
    {"fat32_4096_sectors", "-F 32 -S 4096 -s 1", 300000, FillWideRoot},
    {"fat32_8_sectors_per_cluster", "-F 32 -s 8", 300000, FillMixed},
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

class FatToolsTest : public testing::TestWithParam<Fixture> {};

TEST_P(FatToolsTest, ListingAndDataMatchMtools) {
  const Fixture& f = GetParam();
  TempDir dir;
  const std::string image = dir / "image.img";
  ASSERT_TRUE(MakeFat(image, f.mkfs, f.sizeKb));
  f.fill(image, dir);

  const Listing expected = MdirListing(image);
  int exitCode = -1;
  const Listing listed = CliListing(image, &exitCode);
  EXPECT_EQ(exitCode, 0);
  ASSERT_GT(expected.size(), 10u);
  // Equal counts, together with every expected path being found below, rule out extra entries as
  // well as missing ones.
  EXPECT_EQ(listed.size(), expected.size());
  for (const auto& [path, want] : expected) {
    SCOPED_TRACE(path);
    const auto it = listed.find(path);
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->second.name, want.name);
    EXPECT_EQ(it->second.isDir, want.isDir);
    EXPECT_EQ(it->second.size, want.size);
    EXPECT_EQ(it->second.modified, want.modified);
  }

  // Every file's data, through ExtractToStream, equals mcopy's copy.
  const std::string copies = dir / "copies";
  std::filesystem::create_directory(copies);
  ASSERT_TRUE(Mtools(image, "mcopy -s -n ::/ " + Quote(copies + "/")));
  auto fat = OpenFat(image);
  ASSERT_TRUE(fat);
  int files = 0;
  for (const auto& [path, want] : expected) {
    if (want.isDir) continue;
    SCOPED_TRACE(path);
    std::u16string entryPath = Utf8ToUtf16(path);
    // The listing separates folders with a slash, while the path given to Find uses backslashes.
    for (char16_t& c : entryPath)
      if (c == u'/') c = u'\\';
    velDiskImageFile* entry = Find(*fat, entryPath);
    ASSERT_NE(entry, nullptr);
    bool ok = false;
    EXPECT_EQ(Extract(*fat, *entry, &ok), ReadBytes(copies + "/" + path));
    EXPECT_TRUE(ok);
    ++files;
  }
  // FillMixed alone adds 12 files to the root and 2 copies in folders, so 14 files pass this
  // bound, and a loop that compared almost nothing fails.
  EXPECT_GT(files, 10);
  EXPECT_FALSE(fat->GetRoot()->Damaged);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FatToolsTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vel::test
