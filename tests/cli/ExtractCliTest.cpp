#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::Quote;

const std::string kCli = VELLICOR_CLI;

struct Result {
  int code;
  std::string out, err;
};

// Runs vellicor-cli with `args` (already quoted), with `env` in front ("TZ=UTC").
Result Cli(const std::string& args, const std::string& env = "") {
  test::TempDir dir;
  Result r{-1, "", ""};
  r.out = test::Capture(env + " " + Quote(kCli) + " " + args + " 2>" + Quote(dir / "err"), &r.code);
  const auto err = test::ReadBytes(dir / "err");
  r.err.assign(err.begin(), err.end());
  return r;
}

std::int64_t MTime(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? std::int64_t(st.st_mtime) : -1;
}

class ExtractCliTest : public ::testing::Test {
protected:
  test::TempDir dir_;
};

// A CD record names an instant (local fields and their offset from GMT); it is
// kept to the second whatever zone the image was made or read in.
TEST_F(ExtractCliTest, CdDatesAreTheInstantTheRecordNames) {
  constexpr std::int64_t kOdd = 1700000001;  // 2023-11-14T22:13:21Z
  const std::string tree = dir_ / "tree";
  fs::create_directories(tree);
  test::WriteText(tree + "/f.txt", "x");
  ASSERT_TRUE(test::Run("touch -d @" + std::to_string(kOdd) + " " + Quote(tree + "/f.txt")));
  const char* zones[] = {"UTC0", "EST5EDT", "IST-5:30"};
  for (int i = 0; i < 3; ++i) {
    for (const std::string maker : {"xorriso -as mkisofs", "genisoimage"}) {
      SCOPED_TRACE(std::string(zones[i]) + " " + maker);
      const std::string img = dir_ / "cd.iso", out = dir_ / "out";
      fs::remove_all(out);
      ASSERT_TRUE(test::Run("TZ=" + std::string(zones[i]) + " " + maker + " -quiet -R -J -o " + Quote(img) + " " +
                            Quote(tree)));
      const std::string readZone = "TZ=" + std::string(zones[(i + 1) % 3]);
      EXPECT_EQ(Cli("x " + Quote(img) + " " + Quote(out), readZone).code, 0);
      EXPECT_EQ(MTime(out + "/f.txt"), kOdd);
      const Result ls = Cli("ls --json " + Quote(img), "TZ=UTC0");
      EXPECT_NE(ls.out.find("\"modified\":\"2023-11-14T22:13:21\""), std::string::npos) << ls.out;
    }
  }
}

}  // namespace
}  // namespace vel
