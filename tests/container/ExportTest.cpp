// export writes only a file the user named and may replace, keeps an existing one
// until the new one is whole, and leaves the disk's zero runs as holes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/container/ContainerSupport.h"

namespace vel::test {
namespace {

TEST(Export, RefusesWhatItMustNotWriteAndReplacesOnlyWithOverwrite) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  TempDir work;
  const std::string image = work / "disk.qcow2", out = work / "out.img";
  ASSERT_TRUE(test::Run("qemu-img convert -O qcow2 " + Quote(disk->Disk) + " " + Quote(image)));
  const std::vector<std::uint8_t> before = ReadBytes(image);
  WriteText(out, "keep me");
  std::filesystem::create_symlink(out, work / "link.img");
  std::filesystem::create_directory(work / "folder");
  struct Case {
    std::string target;
    std::string flags;
    std::string message;
  };
  const Case refused[] = {
      {out, "", out + ": already exists; add --overwrite to replace it"},
      {work / "link.img", "--overwrite",
       work / "link.img" + ": is not a regular file; export writes only a new file or replaces a regular one"},
      {work / "folder", "--overwrite",
       work / "folder" + ": is not a regular file; export writes only a new file or replaces a regular one"},
      {"/dev/null", "--overwrite",
       "/dev/null: is not a regular file; export writes only a new file or replaces a regular one"},
      {image, "--overwrite", image + ": is the image itself"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.target);
    int code = -1;
    EXPECT_EQ(Cli("export " + c.flags + " " + Quote(image) + " " + Quote(c.target) + " 2>&1", &code),
              "vellicor-cli: " + c.message + "\n");
    EXPECT_EQ(code, 3);
  }
  EXPECT_EQ(ReadBytes(out), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_EQ(ReadBytes(image), before);

  int code = -1;
  const std::string said = Cli("export --overwrite " + Quote(image) + " " + Quote(out) + " 2>&1", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(said.find(out + ": 67092480 bytes written"), std::string::npos) << said;
  EXPECT_TRUE(SameBytes(out, disk->Disk));
  // The 64 MB disk holds about 4 MB of data: the rest are holes.
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_LT(std::int64_t(st.st_blocks) * 512, 16 << 20);
  // Nothing is left beside it under a temporary name.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(work.Path())) ++files;
  EXPECT_EQ(files, 4);  // disk.qcow2, out.img, link.img, folder
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

// write reads the disk a container holds, not the container's own bytes.
TEST(WriteFromContainer, WritesTheDiskAVirtualDiskHolds) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  TempDir work;
  const std::string image = work / "disk.vmdk", target = work / "drive.img";
  ASSERT_TRUE(
      test::Run("qemu-img convert -O vmdk -o subformat=streamOptimized " + Quote(disk->Disk) + " " + Quote(image)));
  ASSERT_TRUE(test::Run("truncate -s 80M " + Quote(target)));
  int code = -1;
  const std::string said = Cli("write " + Quote(image) + " " + Quote(target) + " --yes --file --quiet 2>&1", &code);
  EXPECT_EQ(code, 0) << said;
  ASSERT_TRUE(test::Run("truncate -s 67092480 " + Quote(target)));
  EXPECT_TRUE(SameBytes(target, disk->Disk));
}

}  // namespace
}  // namespace vel::test
