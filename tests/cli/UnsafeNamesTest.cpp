#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::Quote;

// Replaces every occurrence of `from` by `to` (same length) in the file: how a name
// that the tools refuse to write gets into a real image.
int ReplaceBytes(const std::string& path, const std::string& from, const std::string& to) {
  auto bytes = test::ReadBytes(path);
  int count = 0;
  for (std::size_t i = 0; i + from.size() <= bytes.size(); ++i) {
    if (std::equal(from.begin(), from.end(), bytes.begin() + std::ptrdiff_t(i))) {
      std::copy(to.begin(), to.end(), bytes.begin() + std::ptrdiff_t(i));
      ++count;
    }
  }
  test::WriteBytes(path, bytes);
  return count;
}

std::string Utf16Le(const std::string& ascii) {
  std::string s;
  for (char c : ascii) s += {c, '\0'};
  return s;
}

struct Crafted {
  std::string image;
  std::string extractArgs;
};

// Names from an image are outside input: "..", names holding "/", and links already
// standing in the destination must not let extraction write outside it.
class UnsafeNamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    tree_ = dir_ / "tree";
    test::Run("mkdir -p " + Quote(tree_ + "/docs") + " && echo one > " + Quote(tree_ + "/a b") + " && echo one > " +
              Quote(tree_ + "/zz") + " && echo two > " + Quote(tree_ + "/aQQQb") + " && echo three > " +
              Quote(tree_ + "/docs/inside.txt"));
  }
  void Check(const Crafted& c) {
    const std::string out = dir_ / "out";
    fs::create_directories(dir_ / "outside");
    fs::create_directories(out);
    fs::create_directory_symlink(dir_ / "outside", out + "/docs");
    int code = -1;
    const std::string err = test::Capture(
        Quote(VELLICOR_CLI) + " x " + Quote(c.image) + " " + Quote(out) + " " + c.extractArgs + " 2>&1 >/dev/null",
        &code);
    EXPECT_EQ(code, 1) << err;  // the linked folder could not be used
    EXPECT_NE(err.find("unsafe name"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      EXPECT_TRUE(e.path().filename() == "out" || e.path().filename() == "outside" || e.path().filename() == "tree" ||
                  e.path().filename() == "img")
          << e.path();
    EXPECT_TRUE(fs::exists(out + "/__"));  // an entry named ".." is kept under a safe name
    EXPECT_TRUE(fs::exists(out + "/.._zz"));
    // It is listed under that name too: a FAT root file named ".." was extracted, never listed.
    const std::string listing = test::Capture(Quote(VELLICOR_CLI) + " ls " + Quote(c.image) + " " + c.extractArgs);
    EXPECT_NE(listing.find(" __\n"), std::string::npos) << listing;
  }
  test::TempDir dir_;
  std::string tree_;
};

TEST_F(UnsafeNamesTest, CraftedFatImage) {
  const std::string img = dir_ / "img";
  test::Run("mkfs.fat -C " + Quote(img) + " 1440 && MTOOLS_SKIP_CHECK=1 mcopy -s -i " + Quote(img) + " " +
            Quote(tree_ + "/a b") + " " + Quote(tree_ + "/aQQQb") + " " + Quote(tree_ + "/docs") + " ::/");
  // Long names (the checksum covers only the short name): "a b" becomes "..", "aQQQb" "../zz".
  ASSERT_EQ(ReplaceBytes(img, Utf16Le("a b") + std::string(2, '\0'), Utf16Le("..") + std::string(2, '\0') + "\xFF\xFF"),
            1);
  ASSERT_EQ(ReplaceBytes(img, Utf16Le("aQQQb"), Utf16Le("../zz")), 1);
  Check({img, ""});
}

TEST_F(UnsafeNamesTest, CraftedCdImage) {
  const std::string img = dir_ / "img";
  test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree_));
  ASSERT_EQ(ReplaceBytes(img,
                         std::string("NM\x07\x01\x00"
                                     "zz",
                                     7),
                         std::string("NM\x07\x01\x00"
                                     "..",
                                     7)),
            1);
  ASSERT_EQ(ReplaceBytes(img,
                         std::string("NM\x0a\x01\x00"
                                     "aQQQb",
                                     10),
                         std::string("NM\x0a\x01\x00"
                                     "../zz",
                                     10)),
            1);
  Check({img, "--view rockridge"});
}

}  // namespace
}  // namespace vel
