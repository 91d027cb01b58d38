/*
 * Checks how an argument list becomes a mode with an image path and a target, and how a refused
 * list becomes the global error description. The fixture works inside a temporary folder that
 * holds image.img, so relative names resolve there, and its presenter collects the text of the
 * errors shown. Error numbering, text splitting and the standard options are tested without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/CommandLine.h"
#include "common/ErrorDesc.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

class CommandLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    test::WriteText("image.img", "x");
    shown_.clear();
    SetErrorDescPresenter([this](const TErrorDesc& d) { shown_.push_back(d.Text); });
  }
  // Leaves the temporary folder while dir_ still exists. The presenter holds this, so it has to go
  // before the fixture does.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    SetErrorDescPresenter(nullptr);
  }
  test::TempDir dir_;
  std::filesystem::path previous_;
  std::vector<std::string> shown_;
};

// The letters work in either case, and the unknown option -x changes nothing. With "c" the drive
// comes first and lands in Target, and new.img is accepted although no such file exists yet.
TEST_F(CommandLineTest, AcceptedForms) {
  const struct {
    std::vector<std::string> args;
    std::uint32_t mode;
    const char* image;
    const char* target;
  } cases[] = {
      {{"image.img"}, ModeOpen, "image.img", ""},
      {{"e", "-Q", "image.img", "out"}, ModeOpen | ModeExtract | ModeQuiet, "image.img", "out"},
      {{"E", "image.img"}, ModeOpen | ModeExtract, "image.img", ""},
      {{"o", "-x", "image.img"}, ModeOpen, "image.img", ""},
      {{"c", "/dev/fd0", "new.img"}, ModeCapture, "new.img", "/dev/fd0"},
      {{"c", "-q", "/dev/fd0", "new.img"}, ModeCapture | ModeQuiet, "new.img", "/dev/fd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    CommandLine r;
    EXPECT_TRUE(ParseCommandLine(c.args, r));
    EXPECT_EQ(r.Mode, c.mode);
    EXPECT_EQ(r.ImagePath, c.image);
    EXPECT_EQ(r.Target, c.target);
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(CommandLineTest, ErrorsAreShownAndNumbered) {
  CommandLine r;
  EXPECT_FALSE(ParseCommandLine({"x", "image.img"}, r));
  EXPECT_EQ(GlobalErrorDesc().Text, "Invalid command line parameter: 'x'");
  EXPECT_EQ(FormatErrorNumber(GlobalErrorDesc()), "0001");
  EXPECT_FALSE(ParseCommandLine({"o", "missing.img"}, r));
  EXPECT_EQ(GlobalErrorDesc().Text, "Unable to find the file 'missing.img'");
  EXPECT_EQ(FormatErrorNumber(GlobalErrorDesc()), "0002");
  EXPECT_FALSE(GlobalErrorDesc().Internal);
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_FALSE(ParseCommandLine({"FirstRun"}, r));
  EXPECT_FALSE(ParseCommandLine({}, r));
}

TEST_F(CommandLineTest, NormalizePathCaseKeepsStoredNames) {
  std::filesystem::create_directories("Data/Sub");
  test::WriteText("Data/Sub/Disk.IMG", "x");
  const std::string absolute = dir_.Path() + "/Data/Sub/Disk.IMG";
  EXPECT_EQ(NormalizePathCase(absolute), absolute);
  EXPECT_EQ(NormalizePathCase("Data/Sub/Disk.IMG"), "Data/Sub/Disk.IMG");
  EXPECT_EQ(NormalizePathCase(dir_.Path() + "/Data/Missing/x.img"), dir_.Path() + "/Data/");
}

TEST(ErrorDesc, ResetAndNumbers) {
  TErrorDesc d;
  EXPECT_EQ(d.Source, -1);
  EXPECT_EQ(d.Number, -1);
  EXPECT_TRUE(d.Text.empty());
  d.SetError("first", 1, 16, true);
  // Source and number take two hexadecimal digits each: 1 and 16 give "01" and "10", 1 and 20 give
  // "0114".
  EXPECT_EQ(FormatErrorNumber(d), "0110");
  d.SetError("second", 1, 20, false);
  EXPECT_EQ(d.Text, "second");
  EXPECT_FALSE(d.Internal);
  EXPECT_EQ(FormatErrorNumber(d), "0114");
}

TEST(SplitFirst, HeadAndRest) {
  std::string text = "a/b/", head;
  SplitFirst(text, '/', head);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(text, "b/");
  text = "nosep";
  SplitFirst(text, '/', head);
  // Without a separator the head is emptied, not left at the earlier "a", and the text stays
  // whole.
  EXPECT_EQ(head, "");
  EXPECT_EQ(text, "nosep");
}

// The Linux options print and exit; every other line is left to the command letters.
TEST(StandardOptionsTest, HelpAndVersionOnly) {
  const auto help = StandardOptionText({"--help"});
  ASSERT_TRUE(help);
  EXPECT_EQ(help->rfind("Usage: vellicor", 0), 0u);
  EXPECT_EQ(StandardOptionText({"-h", "x.img"}), help);
  EXPECT_EQ(StandardOptionText({"--version"}), "vellicor " VELLICOR_VERSION "\n");
  // Just the first argument counts, and it must match whole: "o" before --help, or --helpme,
  // prints nothing.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{}, {"image.img"}, {"o", "--help"}, {"FirstRun"}, {"--helpme"}})
    EXPECT_FALSE(StandardOptionText(other)) << (other.empty() ? "" : other[0]);
}

}  // namespace
}  // namespace vel
