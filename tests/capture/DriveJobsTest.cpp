// The capture and write policy both front ends call: what a capture may write
// to, how its image file comes into place, and what part of an image a write copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "capture/DriveJobs.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t value) { return std::vector<std::uint8_t>(size, value); }

// Files whose names start with prefix, other than the target itself.
int Leftovers(const std::string& folder, const std::string& prefix) {
  int n = 0;
  // rfind with start position 0 can match only at the very beginning, so this is a starts-with
  // test. For prefix x.img it counts x.img.partial- followed by anything, but not x.img itself.
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix + ".partial-", 0) == 0) ++n;
  return n;
}

// Puts one directory entry of each kind in a fresh folder, then asks CheckTargetKind about each.
// Every row with a refusal other than TargetExists has overwrite set, which shows that agreeing to
// overwrite lifts only the refusal of an existing regular file.
TEST(DriveJobs, WhatACaptureMayWriteTo) {
  test::TempDir dir;
  test::WriteBytes(dir / "old.img", Bytes(512, 1));
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A link that leads to a device is expected to be refused as a device, while links to a file or
  // to nothing are refused as links. The check therefore has to look at both the link and what it
  // leads to.
  fs::create_symlink("/dev/null", dir / "to-device");
  fs::create_symlink(dir / "old.img", dir / "to-file");
  // The name nowhere is never created. A test that follows links would take this target for a free
  // name, so the link itself has to be noticed.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  const struct {
    std::string target;
    bool overwrite;
    TJobRefusal refusal;
    const char* says;
  } cases[] = {
      {dir / "new.img", false, TJobRefusal::None, ""},
      {dir / "old.img", false, TJobRefusal::TargetExists, "already exists"},
      {dir / "old.img", true, TJobRefusal::None, ""},
      {"/dev/null", true, TJobRefusal::TargetIsDevice,
       "is a device, not an image file; to copy onto a drive use write"},
      {dir / "to-device", true, TJobRefusal::TargetIsDevice, "is a link to a device"},
      {dir / "to-file", true, TJobRefusal::TargetIsLink, "symbolic link"},
      {dir / "dangling", true, TJobRefusal::TargetIsLink, "symbolic link"},
      {dir / "folder", true, TJobRefusal::TargetIsFolder, "is a folder"},
      {dir / "fifo", true, TJobRefusal::TargetIsSpecial, "FIFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const tqJobCheck check = CheckTargetKind(c.target, c.overwrite);
    EXPECT_EQ(check.Refusal, c.refusal);
    EXPECT_NE(check.Text.find(c.says), std::string::npos) << check.Text;
    if (!check.Ok()) {
      // Position 0 makes this stricter than a search: the message has to begin with the path
      // exactly as it was passed in.
      EXPECT_EQ(check.Text.rfind(c.target, 0), 0u) << "the message names the target";
    }
  }
}

// Both questions to the machine, where a path is stored and how much space is free, are answered
// by the lambdas set in env. The /media paths need not exist and nothing has to be mounted.
TEST(DriveJobs, TheTargetMustNotLiveOnTheCapturedDriveNorOutgrowItsSpace) {
  tqDriveEnvironment env;
  // The answer is a phrase that continues a sentence starting with the path, and nullopt means the
  // path is not on the device. The test expects path and phrase joined by one space in the refusal
  // text.
  env.PathOnDevice = [](const std::string& path, const std::string&) -> std::optional<std::string> {
    if (path.rfind("/media/sdb/", 0) == 0) return "is on /dev/sdb1, mounted on /media/sdb";
    return std::nullopt;
  };
  // A fixed 1000 bytes free pins the boundary: an image of exactly 1000 bytes fits, one of 1001 is
  // refused with NoSpace.
  env.FreeSpace = [](const std::string&) { return std::uint64_t(1000); };
  const tqJobCheck onDrive = CheckCaptureTarget("/dev/sdb", "/media/sdb/x.img", false, env);
  EXPECT_EQ(onDrive.Refusal, TJobRefusal::TargetOnDrive);
  EXPECT_NE(onDrive.Text.find("/media/sdb/x.img is on /dev/sdb1, mounted on /media/sdb"), std::string::npos);
  EXPECT_TRUE(CheckCaptureTarget("/dev/sdb", "/media/sdc/x.img", false, env).Ok());
  EXPECT_TRUE(CheckFreeSpace("/media/sdc/x.img", 1000, env).Ok());
  EXPECT_EQ(CheckFreeSpace("/media/sdc/x.img", 1001, env).Refusal, TJobRefusal::NoSpace);
}

// The drive, the image and the map are three different files, and neither file
// may be stored on the drive; the message names the conflict.
TEST(DriveJobs, TheDriveTheImageAndTheMapAreThreeFiles) {
  test::TempDir dir;
  const std::string drive = dir / "drive.bin", image = dir / "copy.img";
  test::WriteBytes(drive, Bytes(4096, 7));
  test::WriteBytes(image, Bytes(4096, 8));
  // A hard link is a second name for the same file, so comparing the path strings of link.img and
  // copy.img cannot reveal the clash; the files' identity has to be compared.
  fs::create_hard_link(image, dir / "link.img");
  tqDriveEnvironment env;
  env.PathOnDevice = [](const std::string& path, const std::string& device) -> std::optional<std::string> {
    std::error_code ec;
    // equivalent compares the files behind the paths, not their spelling. The overload taking ec
    // reports errors there instead of throwing, which matters because several rows name files that
    // do not exist.
    if (fs::equivalent(path, device, ec)) return "is " + device + " itself";
    if (path.rfind("/media/drive/", 0) == 0) return "is on " + device + ", mounted on /media/drive";
    return std::nullopt;
  };
  // In the first row neither new.img nor the folder sub exists, so there is no file identity to
  // compare, and the two spellings match only once sub/.. is resolved in the path text.
  const struct {
    const char* name;
    std::string image, map;
    TJobRefusal refusal;
    std::string says;
  } cases[] = {
      {"map and image one new name", dir / "new.img", dir / "sub/../new.img", TJobRefusal::MapIsImage,
       "is the image file"},
      {"map a hard link of the image", image, dir / "link.img", TJobRefusal::MapIsImage, "three different files"},
      {"image is the drive", drive, dir / "m.map", TJobRefusal::TargetOnDrive, drive + " is " + drive + " itself"},
      {"map is the drive", dir / "a.img", drive, TJobRefusal::MapOnDrive,
       "cannot write the map to the device being captured: " + drive + " is " + drive + " itself"},
      {"map on the drive", dir / "a.img", "/media/drive/a.map", TJobRefusal::MapOnDrive, "mounted on /media/drive"},
      {"map a link to the drive", dir / "a.img", dir / "drive.link", TJobRefusal::TargetIsLink, "symbolic link"},
      {"all different", dir / "a.img", dir / "a.map", TJobRefusal::None, ""},
  };
  // The rows hold only path strings, so the link may be made after the table, but it has to exist
  // before the loop reaches its row.
  fs::create_symlink(drive, dir / "drive.link");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrite is agreed in every row, so the image and drive files that already exist are not
    // refused as TargetExists before the conflict under test is reached.
    const tqJobCheck check = CheckCaptureFiles(drive, c.image, c.map, true, env);
    EXPECT_EQ(check.Refusal, c.refusal) << check.Text;
    EXPECT_NE(check.Text.find(c.says), std::string::npos) << check.Text;
  }
  // The checks may only look: after all rows, with overwriting agreed, the drive and the image
  // still hold their own fill bytes, 7 and 8.
  EXPECT_EQ(test::ReadBytes(drive), Bytes(4096, 7));
  EXPECT_EQ(test::ReadBytes(image), Bytes(4096, 8));
}

// A stand-in file of 1000 bytes was captured as 512 bytes and reported as a success.
TEST(DriveJobs, AStandInFileMustHoldWholeSectors) {
  test::TempDir dir;
  // 1000 bytes are one sector of 512 and 488 left over, while 1024 are exactly two sectors.
  test::WriteBytes(dir / "odd.bin", Bytes(1000, 7));
  test::WriteBytes(dir / "even.bin", Bytes(1024, 7));
  const tqJobCheck odd = CheckStandInFile(dir / "odd.bin");
  EXPECT_EQ(odd.Refusal, TJobRefusal::OddSizedFile);
  EXPECT_NE(odd.Text.find("1000 bytes, not a whole number of 512-byte sectors"), std::string::npos) << odd.Text;
  EXPECT_TRUE(CheckStandInFile(dir / "even.bin").Ok());
  EXPECT_TRUE(CheckStandInFile("/dev/null").Ok()) << "only regular files are measured";
}

// The CLI copied a container's header onto the drive; the desktop program skipped it.
TEST(DriveJobs, AWriteSkipsAContainerHeader) {
  test::TempDir dir;
  const std::string plain = dir / "plain.img";
  // mkfs.fat counts in blocks of 1024 bytes, so the volume is 360 * 1024 = 368640 bytes long.
  ASSERT_TRUE(test::Run("mkfs.fat -C " + test::Quote(plain) + " 360"));
  const std::string wrapped = dir / "wrapped.ddi";
  test::AddHeader(plain, wrapped, 4608);
  test::Patch(wrapped, 0, {'I', 'M'});  // the DDI-3 signature
  test::Patch(wrapped, 10, {0x03});
  tqJobCheck check;
  const tqWriteSource source = WriteSourceOf(wrapped, check);
  ASSERT_TRUE(check.Ok()) << check.Text;
  // Offset and Bytes belong together: the copy starts after the 4608 header bytes and is as long
  // as the plain image, not as the wrapped file.
  EXPECT_EQ(source.Offset, 4608);
  EXPECT_EQ(source.Bytes, std::int64_t(fs::file_size(plain)));
  EXPECT_NE(source.Container.find("DDI"), std::string::npos);

  const tqWriteSource whole = WriteSourceOf(plain, check);
  EXPECT_EQ(whole.Offset, 0);
  EXPECT_EQ(whole.Bytes, std::int64_t(fs::file_size(plain)));

  // The returned source is ignored because a failure is reported through check, the same object
  // the earlier calls used.
  WriteSourceOf(dir / "missing.img", check);
  EXPECT_EQ(check.Refusal, TJobRefusal::CannotRead);
}

TEST(DriveJobs, AnImageLargerThanTheDriveNeedsConsent) {
  tqWriteSource source;
  source.Bytes = 2048;
  // An exact fit, 2048 bytes on 2048, needs no consent. With 1536 the message has to give the
  // loss, 2048 - 1536 = 512 bytes, and the final argument set to true accepts that loss.
  EXPECT_TRUE(CheckWriteFits("a.img", source, "/dev/sdb", 2048, false).Ok());
  const tqJobCheck larger = CheckWriteFits("a.img", source, "/dev/sdb", 1536, false);
  EXPECT_EQ(larger.Refusal, TJobRefusal::ImageTooLarge);
  EXPECT_NE(larger.Text.find("its last 512 bytes would not be written"), std::string::npos) << larger.Text;
  EXPECT_TRUE(CheckWriteFits("a.img", source, "/dev/sdb", 1536, true).Ok());
}

// The final rename replaced whatever stood at the target, a device node or a link included.
TEST(DriveJobs, TheImageTakesItsNameOnlyWhereAgreed) {
  const struct {
    const char* name;
    bool overwrite;
    const char* meanwhile;  // what appears at the target during the capture
    bool committed;
  } cases[] = {
      {"new name", false, "", true},
      {"agreed replacement", true, "file", true},
      {"a file appeared", false, "file", false},
      {"a link appeared", true, "link", false},
      {"a folder appeared", true, "folder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row keeps the targets and partial files of one row out of the next
    // row's counts.
    test::TempDir dir;
    const std::string target = dir / "x.img";
    tqCaptureFile file;
    ASSERT_TRUE(file.Create(target, c.overwrite)) << file.Error;
    ASSERT_EQ(::write(file.Fd(), "IMAGE", 5), 5);
    const std::string what = c.meanwhile;
    // The target appears after Create has succeeded and before Commit, so only a check made during
    // Commit can notice it.
    if (what == "file") test::WriteText(target, "OLD");
    if (what == "link") fs::create_symlink("/dev/null", target);
    if (what == "folder") fs::create_directory(target);
    // Taken before Commit, so that the checks below compare against the name in use while the
    // image was being written.
    const std::string partial = file.PartialPath();
    EXPECT_EQ(file.Commit(), c.committed) << file.Error;
    if (c.committed) {
      EXPECT_EQ(test::ReadBytes(target), (std::vector<std::uint8_t>{'I', 'M', 'A', 'G', 'E'}));
      EXPECT_EQ(Leftovers(dir.Path(), "x.img"), 0);
      continue;
    }
    // Nothing was replaced, and the capture is kept under the name the message gives.
    struct stat st {};
    // lstat describes the link itself. With stat, the link to /dev/null would be reported as a
    // character device and S_ISLNK could not hold.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    if (what == "file") {
      EXPECT_EQ(test::ReadBytes(target), (std::vector<std::uint8_t>{'O', 'L', 'D'}));
    } else {
      EXPECT_TRUE(what == "link" ? S_ISLNK(st.st_mode) : S_ISDIR(st.st_mode));
    }
    EXPECT_NE(file.Error.find("kept as " + partial), std::string::npos) << file.Error;
    EXPECT_EQ(test::ReadBytes(partial).size(), 5u);
  }
}

// The inner braces end the life of file without a Commit, so its destructor has to remove the
// partial file. The folder must then be empty, which also shows that nothing was left under the
// target name.
TEST(DriveJobs, AnImageFileNotCommittedIsRemoved) {
  test::TempDir dir;
  {
    tqCaptureFile file;
    ASSERT_TRUE(file.Create(dir / "x.img", false));
    ASSERT_TRUE(fs::exists(file.PartialPath()));
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  tqCaptureFile missing;
  // Create does not make missing parent folders: it returns false and leaves the reason in Error.
  EXPECT_FALSE(missing.Create(dir / "no/such/folder/x.img", false));
  EXPECT_NE(missing.Error.find("cannot create file"), std::string::npos);
}

}  // namespace
}  // namespace vel
