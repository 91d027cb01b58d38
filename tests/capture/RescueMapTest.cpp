#include <gtest/gtest.h>

#include "capture/RescueMap.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
using test::TempDir;

std::string Layout(const tqRescueMap& map) {
  std::string out;
  for (const auto& b : map.Blocks()) out += std::to_string(b.Pos) + "+" + std::to_string(b.Size) + char(b.Status) + " ";
  return out;
}

// Marks split, overwrite and join blocks; the blocks always cover the map without gaps.
TEST(RescueMap, MarksSplitAndJoinBlocks) {
  tqRescueMap map(4096);
  map.Mark(0, 1024, TMapStatus::Finished);
  map.Mark(1024, 512, TMapStatus::BadSector);
  map.Mark(1536, 1024, TMapStatus::Finished);
  EXPECT_EQ(Layout(map), "0+1024+ 1024+512- 1536+1024+ 2560+1536? ");
  map.Mark(1024, 512, TMapStatus::Finished);  // a retry reads the bad sector
  EXPECT_EQ(Layout(map), "0+2560+ 2560+1536? ");
  map.Mark(3000, 100000, TMapStatus::BadSector);  // clipped to the map
  map.Mark(-100, 200, TMapStatus::NonScraped);
  EXPECT_EQ(Layout(map), "0+100/ 100+2460+ 2560+440? 3000+1096- ");
  EXPECT_EQ(map.BytesWith(TMapStatus::BadSector), 1096);
  EXPECT_EQ(map.StatusAt(2999), TMapStatus::NonTried);
  map.Resize(2600);
  EXPECT_EQ(Layout(map), "0+100/ 100+2460+ 2560+40? ");
  map.Resize(3000);
  EXPECT_EQ(Layout(map), "0+100/ 100+2460+ 2560+440? ");
}

// What Save writes, ddrescuelog reads with the same bad sectors, and Load reads back.
TEST(RescueMap, SavedMapIsReadByDdrescuelogAndReloads) {
  TempDir dir;
  tqRescueMap map(512 * 100);
  map.Mark(0, 512 * 100, TMapStatus::Finished);
  map.Mark(512 * 7, 512, TMapStatus::BadSector);
  map.Mark(512 * 40, 512 * 3, TMapStatus::BadSector);
  map.CurrentPos = 512 * 43;
  map.CurrentStatus = '+';
  std::string error;
  ASSERT_TRUE(map.Save(dir / "image.map", error)) << error;

  tqRescueMap again;
  ASSERT_TRUE(again.Load(dir / "image.map", error)) << error;
  EXPECT_EQ(Layout(again), Layout(map));
  EXPECT_EQ(again.CurrentPos, 512 * 43);

  if (std::system("command -v ddrescuelog >/dev/null 2>&1") != 0) GTEST_SKIP() << "ddrescuelog (gddrescue) missing";
  EXPECT_EQ(test::TrimEnd(test::Capture("ddrescuelog -b 512 -l- " + Quote(dir / "image.map"))), "7\n40\n41\n42");
}

// A map written by another tool loads; damaged maps are refused with a reason.
TEST(RescueMap, LoadChecksEveryLine) {
  TempDir dir;
  test::WriteText(dir / "other.map",
                  "# Mapfile. Created by another tool\n# current_pos  current_status  current_pass\n"
                  "0x00000400     ?               1\n#      pos        size  status\n"
                  "0x00000000  0x00000400  +\n0x00000400  0x00000200  -\n0x00000600  0x00001A00  ?\n");
  tqRescueMap map;
  std::string error;
  ASSERT_TRUE(map.Load(dir / "other.map", error)) << error;
  EXPECT_EQ(Layout(map), "0+1024+ 1024+512- 1536+6656? ");

  const struct {
    const char* name;
    const char* text;
  } bad[] = {
      {"gap", "0 ?\n0 0x200 +\n0x400 0x200 -\n"},
      {"overlap", "0 ?\n0 0x400 +\n0x200 0x200 -\n"},
      {"letter", "0 ?\n0 0x200 x\n"},
      {"negative", "0 ?\n0 -0x200 +\n"},
      {"zero size", "0 ?\n0 0 +\n"},
      {"overflow", "0 ?\n0x7FFFFFFFFFFFFF00 0x200 +\n"},
      {"no status line", "# nothing\n"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    test::WriteText(dir / "bad.map", c.text);
    tqRescueMap loaded(77);
    error.clear();
    EXPECT_FALSE(loaded.Load(dir / "bad.map", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(loaded.Size(), 77);  // a refused map leaves the one in memory alone
  }
}

}  // namespace
}  // namespace vel
