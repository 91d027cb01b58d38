// The program itself: Qt's options are Qt's, and no display is one line, not an abort.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

// "-style Fusion" and "-reverse" were taken for the program's command line
// ("Invalid command line parameter"), and the image was not opened.
TEST(ProgramOptions, QtTakesItsOwnOptionsFirst) {
  test::TempDir dir;
  const std::string image = dir / "floppy.img", out = dir / "out";
  test::WriteText(dir / "hello.txt", "hello");
  ASSERT_TRUE(test::Run("mkfs.fat -C " + Quote(image) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " +
                        Quote(image) + " " + Quote(dir / "hello.txt") + " ::/"));
  int code = -1;
  test::Capture("QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + Quote(dir / "config") + " timeout 60 " +
                    Quote(VELLICOR_GUI_PROGRAM) + " -style Fusion -reverse e -q " + Quote(image) + " " + Quote(out) +
                    " 2>&1",
                &code);
  EXPECT_EQ(code, 0) << "124 is the time limit: a message box waited";
  EXPECT_TRUE(std::filesystem::exists(out + "/hello.txt"));
}

// Without a display the program aborted (SIGABRT) after Qt's explanations.
TEST(ProgramOptions, NoDisplayIsOneLineAndExitOne) {
  test::TempDir dir;
  int code = -1;
  const std::string err =
      test::Capture("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + Quote(dir / "config") +
                        " timeout 60 " + Quote(VELLICOR_GUI_PROGRAM) + " 2>&1 >/dev/null",
                    &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
}

}  // namespace
}  // namespace vel
