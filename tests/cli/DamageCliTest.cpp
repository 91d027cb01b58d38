// vellicor-cli damage on a FAT floppy made by mkfs.fat and mtools, with maps that
// the test writes: the file on the bad sectors is named with its lost bytes, a
// hit in free space is harmless, and the exit codes follow the contract.
#include <gtest/gtest.h>

#include <regex>

#include "capture/RescueMap.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

struct Result {
  int code;
  std::string out;
};

Result Cli(const std::string& args) {
  int code = -1;
  std::string out = test::Capture(Quote(VELLICOR_CLI) + " " + args + " 2>/dev/null", &code);
  return {code, out};
}

class DamageCli : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    image_ = *dir_ / "floppy.img";
    test::WriteText(*dir_ / "Report 2024.bin", std::string(70000, 'r'));
    test::Run("mkfs.fat -C " + Quote(image_) + " 1440 >/dev/null && export MTOOLS_SKIP_CHECK=1 && mmd -i " +
              Quote(image_) + " ::/Docs && mcopy -i " + Quote(image_) + " " + Quote(*dir_ / "Report 2024.bin") +
              " ::/Docs/");
    // The data area of a 1.44 MB floppy starts at sector 33; one sector per cluster.
    const std::string shown =
        test::Capture("MTOOLS_SKIP_CHECK=1 mshowfat -i " + Quote(image_) + " '::/Docs/Report 2024.bin'");
    std::smatch m;
    firstCluster_ = std::regex_search(shown, m, std::regex("<([0-9]+)")) ? std::stoll(m[1]) : -1;
  }
  static void TearDownTestSuite() { delete dir_; }

  // A map of the image with the given ranges bad and the rest finished.
  static std::string Map(const std::string& name, const std::vector<std::pair<std::int64_t, std::int64_t>>& bad) {
    tqRescueMap map(std::int64_t(test::ReadBytes(image_).size()));
    map.Mark(0, map.Size(), TMapStatus::Finished);
    for (const auto& [pos, size] : bad) map.Mark(pos, size, TMapStatus::BadSector);
    std::string error;
    const std::string path = *dir_ / name;
    EXPECT_TRUE(map.Save(path, error)) << error;
    return path;
  }
  static std::int64_t ClusterAt(std::int64_t cluster) { return (33 + cluster - 2) * 512; }

  static test::TempDir* dir_;
  static std::string image_;
  static std::int64_t firstCluster_;
};
test::TempDir* DamageCli::dir_ = nullptr;
std::string DamageCli::image_;
std::int64_t DamageCli::firstCluster_ = -1;

TEST_F(DamageCli, NamesTheFileOnTheBadSectors) {
  ASSERT_GT(firstCluster_, 1);
  const std::string map = Map("file.map", {{ClusterAt(firstCluster_ + 2), 1024}});
  const Result r = Cli("damage " + Quote(image_) + " " + Quote(map));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("file \"Docs/Report 2024.bin\": bytes 1024-2047 of 70000: lost"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("summary: 1 file, 0 folders and 0 structures hit"), std::string::npos) << r.out;

  const Result json = Cli("damage --json " + Quote(image_) + " " + Quote(map));
  EXPECT_EQ(json.code, 1);
  test::WriteText(*dir_ / "out.json", json.out);
  int code = -1;
  test::Capture("python3 -c " +
                    Quote("import json,sys; d=json.load(sys.stdin); h=d['hits'][0]; "
                          "assert h['what']=='file' and h['path']=='Docs/Report 2024.bin' and h['risk']=='lost'; "
                          "assert h['ranges']==[{'offset':1024,'size':1024}] and h['size']==70000; "
                          "assert d['bad_bytes']==1024 and d['lost'] is True") +
                    " < " + Quote(*dir_ / "out.json"),
                &code);
  EXPECT_EQ(code, 0) << json.out;
}

TEST_F(DamageCli, FreeSpaceAndOneFatCopyLoseNothing) {
  // The second FAT of the floppy starts at sector 10; cluster 2500 is free.
  const std::string map = Map("harmless.map", {{ClusterAt(2500), 512}, {10 * 512, 512}});
  const Result r = Cli("damage " + Quote(image_) + " " + Quote(map));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("free space: 512 bytes at image offset"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FAT copy 2: bytes 0-511 of 4608: survivable"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("summary: nothing lost"), std::string::npos) << r.out;
}

TEST_F(DamageCli, ExitCodes) {
  test::WriteText(*dir_ / "not-a-map", "this is no map\n");
  const std::string clean = Map("clean.map", {});
  // A map of a larger drive whose bad sectors lie past the end of the image.
  tqRescueMap larger(std::int64_t(1) << 40);
  larger.Mark(0, larger.Size(), TMapStatus::Finished);
  larger.Mark(larger.Size() - 4096, 4096, TMapStatus::BadSector);
  std::string error;
  ASSERT_TRUE(larger.Save(*dir_ / "larger.map", error)) << error;
  const struct {
    std::string args;
    int code;
  } cases[] = {
      {"damage " + Quote(image_), 2},
      {"damage " + Quote(image_) + " " + Quote(clean) + " --bogus", 2},
      {"damage " + Quote(image_) + " " + Quote(*dir_ / "missing.map"), 3},
      {"damage " + Quote(image_) + " " + Quote(*dir_ / "not-a-map"), 3},
      {"damage " + Quote(*dir_ / "missing.img") + " " + Quote(clean), 3},
      {"damage " + Quote(image_) + " " + Quote(clean), 0},
      {"damage " + Quote(image_) + " " + Quote(*dir_ / "larger.map"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Cli(c.args).code, c.code);
  }
}

// A file whose chain leaves the FAT: ls --json and damage give the reader's reason.
TEST_F(DamageCli, TheReadersReasonShowsInTheListingAndTheReport) {
  ASSERT_GT(firstCluster_, 1);
  const std::string broken = *dir_ / "broken.img";
  test::WriteBytes(broken, test::ReadBytes(image_));
  // The FAT12 entry of the file's second cluster made 0xFF0, a cluster past any the table holds.
  const std::int64_t cluster = firstCluster_ + 1;
  const std::int64_t at = 512 + cluster * 3 / 2;
  std::vector<std::uint8_t> pair = test::ReadBytes(broken);
  std::uint16_t word = std::uint16_t(pair[std::size_t(at)] | pair[std::size_t(at) + 1] << 8);
  word = cluster % 2 ? std::uint16_t((word & 0x000F) | 0xFF00) : std::uint16_t((word & 0xF000) | 0x0FF0);
  test::Patch(broken, at, {std::uint8_t(word & 0xFF), std::uint8_t(word >> 8)});

  const Result ls = Cli("ls -R --json " + Quote(broken));
  EXPECT_NE(ls.out.find("\"damage\":\"its cluster chain points outside the FAT\""), std::string::npos) << ls.out;
  const std::string map = Map("first.map", {{ClusterAt(firstCluster_), 512}});
  const Result damage = Cli("damage " + Quote(broken) + " " + Quote(map));
  EXPECT_NE(damage.out.find("file \"Docs/Report 2024.bin\": bytes 0-511 of 70000: lost; damaged: its cluster chain "
                            "points outside the FAT"),
            std::string::npos)
      << damage.out;
}

}  // namespace
}  // namespace vel
