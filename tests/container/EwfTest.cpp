// Evidence files made by ewfacquire: a missing segment loses the disk from its
// place on, named; the stored MD5 is checked on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/container/ContainerSupport.h"

namespace vel::test {
namespace {

class Ewf : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    disk = SharedContainerDisk(why);
    if (!disk) GTEST_SKIP() << why;
    if (SystemTool("ewfacquire").empty()) GTEST_SKIP() << "ewfacquire is not installed";
  }
  const ContainerDisk* disk = nullptr;
  TempDir work;
};

TEST_F(Ewf, AMissingSegmentLosesTheDiskFromItsPlaceOn) {
  ASSERT_TRUE(test::Run("ewfacquire -u -q -t " + Quote(work / "ev") + " -c fast -S 1MiB " + Quote(disk->Disk)));
  ASSERT_EQ(std::remove((work / "ev.E03").c_str()), 0);
  int code = -1;
  const auto entries = ParseListingEntries(Cli("ls -R --json " + Quote(work / "ev.E01"), &code));
  EXPECT_EQ(code, 1);
  std::map<std::string, std::string> damaged;
  for (const auto& e : entries) damaged[e.at("path")] = e.at("damaged");
  EXPECT_EQ(damaged["A.TXT"], "false");  // before the gap
  EXPECT_EQ(damaged["BIG.TXT"], "true");
  const std::string info = Cli("info " + Quote(work / "ev.E01"), &code);
  EXPECT_NE(info.find("Problem: segment " + work / "ev.E03" + " is missing"), std::string::npos) << info;
  EXPECT_EQ(code, 1);
}

TEST_F(Ewf, TheStoredHashIsCheckedOnRequest) {
  ASSERT_TRUE(test::Run("ewfacquire -u -q -t " + Quote(work / "ev") + " -c none " + Quote(disk->Disk)));
  const std::string image = work / "ev.E01";
  int code = -1;
  std::string said = Cli("export --check-hash " + Quote(image) + " " + Quote(work / "a.img") + " 2>&1", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(said.find("matches the stored hash"), std::string::npos) << said;
  // One byte of BIG.TXT changed inside its uncompressed chunk: the data still
  // reads, the hash tells.
  const std::vector<std::uint8_t> bytes = ReadBytes(image);
  const std::vector<std::uint8_t> wanted = ReadBytes(disk->Disk);
  const auto at =
      std::search(bytes.begin(), bytes.end(), wanted.begin() + disk->BigMiddle, wanted.begin() + disk->BigMiddle + 64);
  ASSERT_NE(at, bytes.end());
  Patch(image, at - bytes.begin(), {std::uint8_t(*at ^ 1)});
  said = Cli("export --check-hash " + Quote(image) + " " + Quote(work / "b.img") + " 2>&1", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("differs from the stored"), std::string::npos) << said;
}

}  // namespace
}  // namespace vel::test
