// Crafted images and files at the command line: honest exit codes and a line
// naming the file for a root that cannot be read, a boot signature without a
// file system, and a FIFO given as the image.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

// The exit code and standard error of one run.
std::pair<int, std::string> CliErrors(const std::string& args) {
  int code = -1;
  std::string err = test::Capture("timeout 20 " + Quote(VELLICOR_CLI) + " " + args + " 2>&1 >/dev/null", &code);
  return {code, err};
}

std::vector<std::uint8_t> LE32Bytes(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TEST(HostileImages, HonestExitCodesAndMessages) {
  test::TempDir dir;
  test::Run("mkdir -p " + Quote(dir / "tree") + " && printf hi > " + Quote(dir / "tree/a.txt"));
  // A boot signature but zero sectors per cluster.
  const std::string noFs = dir / "nofs.img";
  test::Run("mkfs.fat -C " + Quote(noFs) + " 1440 >/dev/null");
  test::Patch(noFs, 13, {0});
  // A CD whose root extent lies past the file.
  const std::string cdRoot = dir / "cd-root.iso";
  test::Run("xorriso -as mkisofs -quiet -o " + Quote(cdRoot) + " " + Quote(dir / "tree"));
  test::Patch(cdRoot, 16 * 2048 + 156 + 2, LE32Bytes(0x00FFFFFF));
  // A FAT32 volume whose root cluster lies past the file.
  const std::string fatRoot = dir / "fat-root.img";
  test::Run("mkfs.fat -F 32 -C " + Quote(fatRoot) + " 40000 >/dev/null");
  test::Patch(fatRoot, 44, LE32Bytes(0x0FFFFFF0));
  const std::string fifo = dir / "fifo";
  test::Run("mkfifo " + Quote(fifo));
  // A FAT folder whose child folder B is the folder itself: B is not entered, and
  // x once exited 1 saying nothing.
  const std::string loop = dir / "loop.img";
  test::Run("mkfs.fat -C " + Quote(loop) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mmd -i " + Quote(loop) +
            " ::/A ::/A/B");
  {
    constexpr std::int64_t kRoot = 19 * 512, kData = 33 * 512, kCluster = 26;
    const auto bytes = test::ReadBytes(loop);
    const std::uint16_t a = std::uint16_t(bytes[kRoot + kCluster] | bytes[kRoot + kCluster + 1] << 8);
    test::Patch(loop, kData + (a - 2) * 512 + 2 * 32 + kCluster, {std::uint8_t(a), std::uint8_t(a >> 8)});
  }
  // A sound CD with two root entries, extracted into something that is no folder.
  const std::string cd = dir / "cd.iso";
  test::Run("printf b > " + Quote(dir / "tree/b.txt") + " && xorriso -as mkisofs -quiet -o " + Quote(cd) + " " +
            Quote(dir / "tree"));

  const struct {
    std::string args;
    int code;
    std::string message;
  } cases[] = {
      {"ls " + Quote(noFs), 3, "no file system found in " + noFs},
      {"info " + Quote(noFs), 3, "no file system found in " + noFs},
      {"x " + Quote(noFs) + " " + Quote(dir / "out1"), 3, "no file system found in " + noFs},
      {"ls " + Quote(cdRoot), 1, cdRoot + ": the root folder could not be read"},
      {"ls " + Quote(fatRoot), 1, fatRoot + ": the root folder could not be read"},
      {"x " + Quote(fatRoot) + " " + Quote(dir / "out2"), 1, "the root folder could not be read"},
      {"info " + Quote(fatRoot), 1, "the root folder could not be read"},
      {"ls " + Quote(fifo), 3, fifo + ": not a disk image file"},
      {"x " + Quote(loop) + " " + Quote(dir / "out3"), 1, loop + ": A/B: damaged: "},
      {"x " + Quote(cd) + " /dev/null", 1, cd + ": cannot extract into '/dev/null': not a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto [code, err] = CliErrors(c.args);
    EXPECT_EQ(code, c.code);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.args.starts_with("x ")) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // said once
    }
  }
}

}  // namespace
}  // namespace vel
