// "vellicor c -q DEVICE IMAGE" run as a program under Xvfb over a loop device of a
// FAT image: the image made is byte for byte the device, and the program ends by
// itself. Needs root, losetup and xvfb-run; skipped where the machine lacks them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

bool Available(const char* command) {
  int code = -1;
  test::Capture(std::string("command -v ") + command + " >/dev/null 2>&1", &code);
  return code == 0;
}

TEST(CommandLineCapture, QuietCaptureOfALoopDeviceUnderXvfb) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for losetup";
  if (!Available("losetup") || !Available("xvfb-run")) GTEST_SKIP() << "needs losetup and xvfb-run";
  test::TempDir dir;
  const std::string fat = dir.Path() + "/floppy.img";
  ASSERT_TRUE(test::Run("mkfs.fat -C -n LOOPDISK " + Quote(fat) + " 1440 >/dev/null"));
  test::WriteText(dir.Path() + "/hello.txt", "captured through a loop device\n");
  ASSERT_TRUE(
      test::Run("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(fat) + " " + Quote(dir.Path() + "/hello.txt") + " ::/"));
  int code = -1;
  const std::string device =
      test::TrimEnd(test::Capture("losetup --find --show " + Quote(fat) + " 2>/dev/null", &code));
  if (code != 0 || device.empty()) GTEST_SKIP() << "the machine gives no loop device";

  const std::string out = dir.Path() + "/out/copy.img";
  const std::string command = "env -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + Quote(dir.Path() + "/config") +
                              " timeout 120 xvfb-run -a " + Quote(VELLICOR_GUI_PROGRAM) + " c -q " + Quote(device) +
                              " " + Quote(out) + " >/dev/null 2>&1";
  test::Capture(command, &code);
  test::Capture("losetup -d " + Quote(device));
  EXPECT_EQ(code, 0) << "the program did not end by itself (124 is the time limit)";
  EXPECT_EQ(test::ReadBytes(out), test::ReadBytes(fat));
}

}  // namespace
}  // namespace vel
