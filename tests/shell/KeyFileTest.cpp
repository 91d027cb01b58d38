// Reading one group of a key file: the group's own keys only, localised keys
// left out, the first of a repeated key kept, blanks and comments skipped.
#include <gtest/gtest.h>

#include "shell/KeyFile.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

TEST(KeyFileTest, ReadsOneGroup) {
  test::TempDir dir;
  const std::string file = dir / "app.desktop";
  test::WriteText(file,
                  "# comment=not a key\n"
                  "[Desktop Action new]\nName=Other group\n"
                  "[Desktop Entry]\r\n"
                  "Name = Viewer \r\n"
                  "Name[de]=Betrachter\n"
                  "Exec=viewer %f\n"
                  "Exec=second\n"
                  "\n"
                  "  [Other]  \nIcon=other\n");
  const auto group = ReadKeyFileGroup(file, "Desktop Entry");
  EXPECT_EQ(group, (std::map<std::string, std::string>{{"Name", "Viewer"}, {"Exec", "viewer %f"}}));
  EXPECT_EQ(ReadKeyFileValue(file, "Desktop Entry", "Exec"), "viewer %f");
  EXPECT_EQ(ReadKeyFileValue(file, "Other", "Icon"), "other");
  EXPECT_TRUE(ReadKeyFileGroup(dir / "missing.desktop", "Desktop Entry").empty());
}

}  // namespace
}  // namespace vel
