// `damage IMAGE MAP` on exFAT volumes made by mkfs.exfat and filled through
// exfat-fuse: a map's bad sectors are named by the file, the FAT or the free
// space they hit.
#include <gtest/gtest.h>

#include "capture/RescueMap.h"
#include "tests/exfat/ExfatSupport.h"

namespace vel::test {
namespace {

// Builds a map as long as the image in which the given {offset, size} ranges are bad and the rest
// is read, saves it to mapPath and runs the command on both. Returns stdout and stderr together;
// the exit status goes to code.
std::string Damage(const std::string& image, const std::vector<std::pair<std::int64_t, std::int64_t>>& bad,
                   const std::string& mapPath, int* code) {
  tqRescueMap map(std::int64_t(ReadBytes(image).size()));
  // Finished goes on first and the bad ranges over it; in the reverse order this mark would cover
  // them again.
  map.Mark(0, map.Size(), TMapStatus::Finished);
  for (const auto& [pos, size] : bad) map.Mark(pos, size, TMapStatus::BadSector);
  std::string error;
  EXPECT_TRUE(map.Save(mapPath, error)) << error;
  return Capture(Quote(VELLICOR_CLI) + " damage " + Quote(image) + " " + Quote(mapPath) + " 2>&1", code);
}

TEST(ExfatAreas, DamageNamesTheFileTheFatAndFreeSpace) {
  if (const std::string reason = FuseUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string image = dir / "exfat.img";
  ASSERT_TRUE(MakeExfat(image, 16 << 20, "AREAS", "-c 4096"));
  // At 4096 bytes a cluster, 70000 bytes take 18 clusters, so a hit at byte 8192 lands at the
  // start of the third.
  WriteText(dir / "report", std::string(70000, 'r'));
  {
    FuseVolume volume(image);
    if (!volume.Mounted()) GTEST_SKIP() << volume.Problem();
    ASSERT_TRUE(volume.Shell("mkdir Docs && cp " + Quote(dir / "report") + " 'Docs/Report 2024.bin'"));
  }
  const ExfatPlaces places = ReadPlaces(image);
  auto volume = OpenExfat(image);
  ASSERT_TRUE(volume);
  const velDiskImageFile* file = FindPath(*volume, "Docs/Report 2024.bin");
  ASSERT_NE(file, nullptr);
  // FirstBlock holds a cluster number, which ClusterOffset turns into an image offset.
  const std::int64_t fileStart = places.ClusterOffset(std::uint32_t(file->FirstBlock));
  // The last cluster of the heap is free on a volume this empty.
  const std::int64_t lastCluster = std::int64_t(volume->ClusterCount) + 1;
  volume.reset();

  int code = -1;
  // The first range starts 8192 bytes into the file and is 1024 long, hence bytes 8192-9215 below;
  // this counts on the file's first three clusters lying side by side. The second is the FAT's
  // bytes 512-1023. Lost file data makes the exit status 1.
  const std::string lost =
      Damage(image, {{fileStart + 8192, 1024}, {places.FatOffset + 512, 512}}, dir / "lost.map", &code);
  EXPECT_EQ(code, 1) << lost;
  EXPECT_NE(lost.find("file \"Docs/Report 2024.bin\": bytes 8192-9215 of 70000: lost"), std::string::npos) << lost;
  EXPECT_NE(lost.find("FAT copy 1: bytes 512-1023 of"), std::string::npos) << lost;
  EXPECT_EQ(lost.find("not examined"), std::string::npos) << lost;

  // One whole unused cluster is bad: it is still reported, but the exit status stays 0.
  const std::string harmless =
      Damage(image, {{places.ClusterOffset(std::uint32_t(lastCluster)), 4096}}, dir / "free.map", &code);
  EXPECT_EQ(code, 0) << harmless;
  EXPECT_NE(harmless.find("free space: 4096 bytes at image offset"), std::string::npos) << harmless;
  EXPECT_NE(harmless.find("summary: nothing lost"), std::string::npos) << harmless;
}

}  // namespace
}  // namespace vel::test
