// An image opened with its capture's map beside it: the files on bad or untried
// sectors are marked damaged with the bytes they lost. The floppy is made by
// mkfs.fat and mtools; where the file lies comes from mshowfat.
#include <gtest/gtest.h>

#include <regex>

#include "capture/CaptureDamage.h"
#include "capture/RescueMap.h"
#include "image/FileFormats.h"
#include "image/ImageProperties.h"
#include "image/vel_DiskImage.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

TEST(CaptureDamage, MarksTheFilesTheMapsBadSectorsHit) {
  test::TempDir dir;
  test::AddSystemToolFolders();
  const std::string image = dir / "floppy.img";
  test::WriteText(dir / "report.bin", std::string(20000, 'r'));
  test::WriteText(dir / "note.txt", "kept");
  ASSERT_TRUE(test::Run("mkfs.fat -C " + Quote(image) + " 1440 >/dev/null && export MTOOLS_SKIP_CHECK=1 && mmd -i " +
                        Quote(image) + " ::/Docs && mcopy -i " + Quote(image) + " " + Quote(dir / "report.bin") +
                        " ::/Docs/ && mcopy -i " + Quote(image) + " " + Quote(dir / "note.txt") + " ::/"));
  std::smatch m;
  const std::string shown = test::Capture("MTOOLS_SKIP_CHECK=1 mshowfat -i " + Quote(image) + " ::/Docs/report.bin");
  ASSERT_TRUE(std::regex_search(shown, m, std::regex("<([0-9]+)"))) << shown;
  // One 512-byte sector per cluster, the data area from sector 33 on.
  const std::int64_t reportAt = (33 + std::stoll(m[1]) - 2) * 512;

  // Two sectors of the file bad, one of free space untried, the rest read.
  tqRescueMap map(1474560);
  map.Mark(0, map.Size(), TMapStatus::Finished);
  map.Mark(reportAt + 1024, 1024, TMapStatus::BadSector);
  map.Mark(2000 * 512, 512, TMapStatus::NonTried);
  std::string error;
  ASSERT_TRUE(map.Save(DefaultMapPath(image), error)) << error;

  auto opened = OpenDiskImage(image);
  ASSERT_TRUE(opened->IsOpen);
  const tqCaptureDamage result = MarkCaptureDamage(*opened, DefaultMapPath(image));
  EXPECT_TRUE(result.MapFound);
  EXPECT_EQ(result.Error, "");
  EXPECT_EQ(result.Marked, 1);
  EXPECT_EQ(result.LostBytes, 1024);
  velDiskImageFile* report = opened->GetRoot()->FindEntry(u"Docs\\report.bin");
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->Damaged);
  EXPECT_EQ(DamageText(report->DamageFlags, opened->CaptureLoss[report]),
            "Unreadable sectors of the capture: 1024 bytes lost");
  EXPECT_TRUE(report->Parent->Damaged);
  EXPECT_TRUE(opened->GetRoot()->Damaged);
  EXPECT_FALSE(opened->GetRoot()->FindEntry(u"note.txt")->Damaged);

  // Nothing is marked without a map, or with one of another image.
  const struct {
    const char* name;
    std::string text;  // empty: no map at all
    bool found;
  } quiet[] = {{"no map", "", false}, {"other size", "0 +\n0 0x400 -\n", true}, {"not a map", "hello\n", true}};
  for (const auto& c : quiet) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "other.map";
    std::remove(path.c_str());
    if (!c.text.empty()) test::WriteText(path, c.text);
    auto again = OpenDiskImage(image);
    const tqCaptureDamage r = MarkCaptureDamage(*again, path);
    EXPECT_EQ(r.MapFound, c.found);
    EXPECT_EQ(r.Error.empty(), !c.found);
    EXPECT_EQ(r.Marked, 0);
    EXPECT_FALSE(again->GetRoot()->Damaged);
  }
}

}  // namespace
}  // namespace vel
