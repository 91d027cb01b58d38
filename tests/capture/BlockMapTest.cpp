// The block map of an image (made by bmaptool create): read and checked, and a
// write that copies only its ranges, each checked against its checksum.
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/BlockMap.h"
#include "records/Digests.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
namespace fs = std::filesystem;

TEST(Sha256, KnownDigests) {
  for (const auto& [text, digest] :
       {std::pair<std::string, std::string>{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"}}) {
    velDigester sum{{DigestKind::Sha256}};
    for (char c : text) sum.Update(&c, 1);  // byte by byte: the buffering across blocks
    EXPECT_EQ(sum.FinishHex()[0], digest) << text.size();
  }
}

// An 8 MiB image with data at 2 MiB and 6 MiB, its map made by bmaptool.
class BlockMapFixture : public ::testing::Test {
protected:
  void SetUp() override {
    test::AddSystemToolFolders();
    if (test::SystemTool("bmaptool").empty()) GTEST_SKIP() << "bmaptool (bmap-tools) missing";
    ASSERT_TRUE(test::Run("truncate -s 8M " + Quote(image) + " && dd if=/dev/urandom of=" + Quote(image) +
                          " bs=4096 seek=512 count=20 conv=notrunc status=none && dd if=/dev/urandom of=" +
                          Quote(image) + " bs=4096 seek=1536 count=3 conv=notrunc status=none && bmaptool create " +
                          Quote(image) + " -o " + Quote(image + ".bmap") + " 2>/dev/null"));
  }
  test::TempDir dir;
  const std::string image = dir / "disk.img";
};

TEST_F(BlockMapFixture, TheMapAndItsChecks) {
  tqBlockMap map;
  std::string error;
  ASSERT_TRUE(LoadBlockMap(image + ".bmap", map, error)) << error;
  EXPECT_EQ(map.ImageSize, 8 << 20);
  EXPECT_EQ(map.BlockSize, 4096);
  EXPECT_EQ(map.MappedBlocks, 23);
  ASSERT_EQ(map.Ranges.size(), 2u);
  EXPECT_EQ(map.Ranges[0].First, 512);
  EXPECT_EQ(map.Ranges[1].Last, 1538);
  EXPECT_EQ(BlockMapBeside(image), image + ".bmap");
  EXPECT_EQ(BlockMapBeside(dir / "other.img"), "");

  // Any edit is found by the file's own checksum.
  const auto text = test::ReadBytes(image + ".bmap");
  std::string edited(text.begin(), text.end());
  edited.replace(edited.find("512-531"), 7, "512-530");
  test::WriteText(dir / "edited.bmap", edited);
  EXPECT_FALSE(LoadBlockMap(dir / "edited.bmap", map, error));
  EXPECT_NE(error.find("its checksum does not match"), std::string::npos) << error;
  test::WriteText(dir / "not.bmap", "hello");
  EXPECT_FALSE(LoadBlockMap(dir / "not.bmap", map, error));
  EXPECT_NE(error.find("is not a block map"), std::string::npos) << error;
}

// Only the mapped ranges reach the drive (past the first MiB, which a write
// always zeroes first); a range whose data no longer matches stops the write.
TEST_F(BlockMapFixture, AWriteCopiesOnlyTheMappedRanges) {
  const std::string drive = dir / "drive.bin";
  test::WriteBytes(drive, std::vector<std::uint8_t>(10 << 20, 0xEE));
  int code = -1;
  const std::string write = Quote(VELLICOR_CLI) + " write " + Quote(image) + " " + Quote(drive) + " --file --yes";
  std::string err = test::Capture(write + " 2>&1", &code);
  EXPECT_EQ(code, 0) << err;
  EXPECT_NE(err.find("writing the 92 KB its block map"), std::string::npos) << err;
  const auto written = test::ReadBytes(drive), source = test::ReadBytes(image);
  const auto same = [&](std::size_t from, std::size_t size) {
    return std::equal(source.begin() + from, source.begin() + from + size, written.begin() + from);
  };
  EXPECT_TRUE(same(512 * 4096, 20 * 4096) && same(1536 * 4096, 3 * 4096));
  EXPECT_EQ(written[(4 << 20)], 0xEE) << "an unmapped block was written";
  EXPECT_EQ(written[(9 << 20)], 0xEE) << "the drive after the image was written";

  test::Patch(image, 1537 * 4096, {0x01, 0x02});
  err = test::Capture(write + " 2>&1", &code);
  EXPECT_EQ(code, 1) << err;
  EXPECT_NE(err.find("does not match its block map: blocks 1536-1538"), std::string::npos) << err;
  err = test::Capture(write + " --no-bmap --no-verify 2>&1", &code);
  EXPECT_EQ(code, 0) << err;
  err = test::Capture(Quote(VELLICOR_CLI) + " write " + Quote(image) + " " + Quote(drive) + " --file --yes --bmap " +
                          Quote(dir / "missing.bmap") + " 2>&1",
                      &code);
  EXPECT_EQ(code, 3) << err;
}

}  // namespace
}  // namespace vel
