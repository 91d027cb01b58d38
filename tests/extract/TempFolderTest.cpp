// The run's temporary folder: where it is, that it is private and reused, that
// removing it spares other runs' folders, and that the removal never follows a
// symbolic link out of the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "extract/TempFolder.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Points $TMPDIR at a fresh folder for one test.
class TempFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    m_old = old ? old : "";
    m_hadOld = old != nullptr;
    ::setenv("TMPDIR", m_tmp.Path().c_str(), 1);
  }
  void TearDown() override {
    RemoveTempFolder();
    if (m_hadOld)
      ::setenv("TMPDIR", m_old.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  test::TempDir m_tmp;
  std::string m_old;
  bool m_hadOld = false;
};

TEST_F(TempFolderTest, OnePrivateFolderPerRunRemovedAlone) {
  EXPECT_EQ(SystemTempFolder(), m_tmp.Path() + "/");
  const std::string folder = TempFolder();
  const std::string base = m_tmp / "$Vellicor$/";
  ASSERT_EQ(folder.substr(0, base.size()), base);
  const std::string id = folder.substr(base.size());
  EXPECT_EQ(id.size(), 9u) << folder;
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), 8u) << folder;
  EXPECT_EQ(id.back(), '/');
  EXPECT_EQ(TempFolder(), folder);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Another run's folder, and this run's with a nested file.
  const std::string other = m_tmp / "$Vellicor$/0000ABCD";
  fs::create_directories(other);
  test::WriteText(other + "/theirs.txt", "x");
  fs::create_directories(folder + "a/b");
  test::WriteText(folder + "a/b/mine.txt", "y");

  RemoveTempFolder();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(other + "/theirs.txt"));
  // The next use picks a new folder.
  const std::string next = TempFolder();
  EXPECT_TRUE(fs::is_directory(next));
}

// A shared folder that another user holds, or a link in its place, is passed over
// for this user's own; when that name is taken too, a fresh unique folder is used.
TEST_F(TempFolderTest, SharedFolderHeldByOthersIsPassedOver) {
  const std::string shared = m_tmp / "$Vellicor$";
  const std::string own = shared + "-" + std::to_string(::getuid());
  const std::string elsewhere = m_tmp / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, shared);
  std::string folder = TempFolder();
  EXPECT_EQ(folder.rfind(own + "/", 0), 0u) << folder;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  RemoveTempFolder();

  if (::getuid() != 0) GTEST_SKIP() << "handing folders to another user needs root";
  fs::remove(shared);
  fs::remove_all(own);
  fs::create_directories(shared);
  fs::create_directories(own);
  ASSERT_EQ(::chown(shared.c_str(), 12345, 12345), 0);
  ASSERT_EQ(::chown(own.c_str(), 12345, 12345), 0);
  folder = TempFolder();
  EXPECT_EQ(folder.rfind(shared + "-", 0), 0u) << folder;
  EXPECT_NE(folder.rfind(own + "/", 0), 0u) << folder;
  EXPECT_NE(folder.rfind(shared + "/", 0), 0u) << folder;
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(TempFolderTest, RemovalNeverFollowsLinksOut) {
  const std::string outside = m_tmp / "outside";
  fs::create_directories(outside + "/inner");
  test::WriteText(outside + "/keep.txt", "keep");
  test::WriteText(outside + "/inner/keep2.txt", "keep");

  const std::string tree = m_tmp / "tree";
  fs::create_directories(tree + "/sub/readonly");
  test::WriteText(tree + "/sub/readonly/file", "f");
  test::WriteText(tree + "/.hidden", "h");
  fs::create_directory_symlink(outside, tree + "/sub/linkToFolder");
  fs::create_symlink(outside + "/keep.txt", tree + "/linkToFile");
  fs::create_symlink(tree + "/nowhere", tree + "/dangling");
  ::chmod((tree + "/sub/readonly").c_str(), 0555);

  // A link given as the folder itself removes nothing behind it.
  fs::create_directory_symlink(outside, m_tmp / "linkAsTree");
  DeleteFolderTree(m_tmp / "linkAsTree/");
  EXPECT_TRUE(fs::exists(outside + "/inner/keep2.txt"));

  DeleteFolderTree(tree + "/");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_TRUE(fs::exists(outside + "/inner/keep2.txt"));
}

}  // namespace
}  // namespace vel
