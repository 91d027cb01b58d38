/*
 * Runs vellicor-cli as a separate process and checks its drives, capture and write commands by
 * their exit codes, their output and the bytes they leave on disk. The fixture gives each test a
 * fresh folder holding a mounts table and a 300-sector file that stands for the drive, which the
 * commands accept with --file. Cli runs a command to its end and returns both output streams. The
 * signal test has to act while a transfer is still running, so it uses Spawn and WaitUntil and
 * collects the exit status itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
namespace fs = std::filesystem;

// The test build: it reads the fake tree the VELLICOR_* variables name.
const std::string kCli = VELLICOR_TEST_CLI;

struct Result {
  int code;
  std::string out, err;
};

// Runs vellicor-cli (the test build unless cli is given) with the kernel's views pointed into dir.
Result Cli(const test::TempDir& dir, const std::string& args, const std::string& cli = kCli) {
  // Assignments in front of a command hold for that command alone, so nothing leaks into the test
  // process or a later run. The space after /dev separates the last one from the program's path.
  const std::string env = "VELLICOR_SYSFS_ROOT=" + Quote(dir / "sys") + " VELLICOR_MOUNTS=" + Quote(dir / "mounts") +
                          " VELLICOR_UDEV_DATA=" + Quote(dir / "udev") + " VELLICOR_DEV_ROOT=/dev ";
  int code = -1;
  // Standard error goes to a file of its own, so that messages never mix with the JSON or table in
  // out. The file stays in dir, and tests that count or scan the folder's entries meet it there.
  std::string out = test::Capture(env + Quote(cli) + " " + args + " 2>" + Quote(dir / "err.txt"), &code);
  std::string err;
  if (fs::exists(dir / "err.txt")) {
    const auto bytes = test::ReadBytes(dir / "err.txt");
    err.assign(bytes.begin(), bytes.end());
  }
  return {code, out, err};
}

// The multiplier alone repeats every 256 bytes, which would make all sectors equal; the i / 509
// term shifts them. Byte 0 is 0, while byte 512 is 6656 + 1, or 1 after the cut to eight bits, so
// a sector landing one place off shows up. A value depends on its index alone, so Pattern(1000)
// equals the first 1000 bytes of any longer pattern.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 13 + i / 509);
  return bytes;
}

class DriveCommands : public ::testing::Test {
protected:
  void SetUp() override {
    test::WriteText(dir / "mounts", "proc /proc proc rw 0 0\n");
    test::WriteBytes(device, Pattern(300 * 512));
  }
  test::TempDir dir;
  // Must stay declared after dir, because its initializer uses dir and members are initialized in
  // order of declaration.
  const std::string device = dir / "disk.img";
};

TEST_F(DriveCommands, DrivesJsonListsTheSimulatedMachine) {
  // The first entry spells out std::tuple because the element type is deduced from it; the bare
  // braced lists after it only convert to that type. loop0 and ram0 are there to be left out:
  // neither appears in the expected listings.
  for (auto [name, size, removable, sectorSize] : {std::tuple{"fd0", 2880, 0, 512},
                                                   {"sda", 1000000, 0, 512},
                                                   {"sdb", 2000000, 0, 4096},
                                                   {"sr0", 0, 1, 2048},
                                                   {"loop0", 100, 0, 512},
                                                   {"ram0", 100, 0, 512}}) {
    const std::string d = dir / "sys/block/" + name;
    fs::create_directories(d + "/queue");
    // This sysfs value counts 512-byte units whatever the logical block size. For sdb, 2000000 *
    // 512 is 1024000000 bytes, which the JSON must give as 250000 sectors of 4096.
    test::WriteText(d + "/size", std::to_string(size));
    test::WriteText(d + "/removable", std::to_string(removable));
    test::WriteText(d + "/queue/logical_block_size", std::to_string(sectorSize));
  }
  // The device number ties the drive to its udev record: 8:0 leads to the file b8:0. From that
  // record the listing takes the model with its underscore turned into a space and the bus SATA,
  // while the vendor "ATA" is expected to come out empty.
  test::WriteText(dir / "sys/block/sda/dev", "8:0\n");
  fs::create_directories(dir / "udev");
  test::WriteText(dir / "udev/b8:0", "E:ID_BUS=ata\nE:ID_ATA_SATA=1\nE:ID_VENDOR=ATA\nE:ID_MODEL=Crucial_CT500MX500\n");
  // The installed program never reads the fake tree (no real disk has sdb's 250000 sectors of 4096 bytes).
  const Result installed = Cli(dir, "drives --json", VELLICOR_CLI);
  EXPECT_EQ(installed.out.find("250000"), std::string::npos) << installed.out;
  const Result text = Cli(dir, "drives");
  // Sizes are in units of 1048576 bytes for drives without a model, so sdb's 1024000000 bytes read
  // 976.56 MB. The drive with a model shows decimal units instead: 512000000 bytes read 512 MB. A
  // removable drive of size 0 has no medium.
  EXPECT_EQ(text.out,
            "/dev/fd0       Floppy     1.40 MB\n"
            "/dev/sda       Hard Disk  Crucial CT500MX500 (SATA, 512 MB)\n"
            "/dev/sdb       Hard Disk  976.56 MB\n"
            "/dev/sr0       CD-ROM     no medium\n");
  const Result r = Cli(dir, "drives --json");
  ASSERT_EQ(r.code, 0) << r.err;
  test::WriteText(dir / "out.json", r.out);
  // Flattens each drive to one line of text so that a single comparison covers all fields and
  // their order; %r keeps empty strings and booleans visible.
  const std::string check =
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "print(';'.join('%s %d %s %s %d %d %s %r %r %d %r' % (x['device'], x['kind'], x['group'], x['removable'], "
      "x['sector_count'], x['sector_size'], x['ready'], x['vendor'], x['model'], x['size'], x['bus']) for x in d))";
  EXPECT_EQ(test::Capture("python3 -c " + Quote(check) + " " + Quote(dir / "out.json")),
            "/dev/fd0 1 Floppy False 2880 512 True '' '' 1474560 '';"
            "/dev/sda 4 Hard Disk False 1000000 512 True '' 'Crucial CT500MX500' 512000000 'SATA';"
            "/dev/sdb 4 Hard Disk False 250000 4096 True '' '' 1024000000 '';"
            "/dev/sr0 5 CD-ROM True 0 2048 False '' '' 0 ''\n");
}

TEST_F(DriveCommands, CaptureAndWriteAStandInFile) {
  const std::string image = dir / "copy.img";
  Result r = Cli(dir, "capture " + Quote(device) + " " + Quote(image) + " --file");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(image), test::ReadBytes(device));
  // The four entries are mounts, disk.img, copy.img and the err.txt written by Cli.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);  // no partial file
  EXPECT_NE(r.err.find("Capturing completed successfully."), std::string::npos);

  // A shorter image: the rest of the drive becomes zeros.
  test::WriteBytes(dir / "short.img", Pattern(1000));
  r = Cli(dir, "write " + Quote(dir / "short.img") + " " + Quote(device) + " --yes --file --quiet");
  ASSERT_EQ(r.code, 0) << r.err;
  // 1000 bytes end inside the second sector, so the zeros must begin at byte 1000, not at the next
  // sector boundary, and run to byte 153600.
  std::vector<std::uint8_t> expected = Pattern(1000);
  expected.resize(300 * 512, 0);
  EXPECT_EQ(test::ReadBytes(device), expected);
}

TEST_F(DriveCommands, Refusals) {
  test::WriteBytes(dir / "image.img", Pattern(512));
  const std::string mounted = "/dev/fake " + device + " vfat rw 0 0\n";
  const struct {
    const char* name;
    std::string args;
    std::string mounts;
    int code;
    std::string message;
  } cases[] = {
      {"write without --yes", "write " + Quote(dir / "image.img") + " " + Quote(device) + " --file", "", 2,
       "add --yes"},
      {"write to a mounted device", "write " + Quote(dir / "image.img") + " " + Quote(device) + " --yes --file",
       device + " /media/usb\\040stick vfat rw 0 0\n", 3, "mounted on /media/usb stick"},
      {"write a device onto itself", "write " + Quote(device) + " " + Quote(device) + " --yes --file", "", 3,
       "same device"},
      {"capture onto the captured device", "capture " + Quote(device) + " " + Quote(device) + " --file --overwrite", "",
       3, "device being captured"},
      {"a regular file without --file", "capture " + Quote(device) + " " + Quote(dir / "x.img"), "", 3, "add --file"},
      // Once without the reason.
      {"a drive that does not exist", "capture " + Quote(dir / "none") + " " + Quote(dir / "x.img"), "", 3,
       "requesting parameters of drive " + dir / "none" + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for every case, so a mount entry lasts for one case only. The mounted case puts
    // \040 in the table, octal for 32, a space, and expects the message to show the path decoded.
    test::WriteText(dir / "mounts", "proc /proc proc rw 0 0\n" + c.mounts);
    const Result r = Cli(dir, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refusal has to come before the first write, so the drive must still hold its full pattern
    // after every case.
    EXPECT_EQ(test::ReadBytes(device), Pattern(300 * 512));
    EXPECT_FALSE(fs::exists(dir / "x.img"));
  }
}

// A capture target is a new path or, with --overwrite, a regular file. The
// capture replaced device nodes and links, an existing image without a word, and
// read the whole drive before failing on a folder.
TEST_F(DriveCommands, CaptureTargetsAreCheckedBeforeTheDriveIsRead) {
  const std::string kept = dir / "kept.img";
  test::WriteBytes(kept, Pattern(512));
  fs::create_symlink("/dev/null", dir / "to-device");
  fs::create_symlink(kept, dir / "to-file");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::WriteBytes(dir / "odd.bin", Pattern(1000));
  const struct {
    const char* name;
    // A non-empty options value brings its own leading space, since it is appended directly after
    // --file.
    std::string source, target, options;
    std::string message;
  } cases[] = {
      {"a link to a device", device, dir / "to-device", "", "is a link to a device, not an image file"},
      {"a link to a file", device, dir / "to-file", " --overwrite", "symbolic link"},
      {"a folder", device, dir / "folder", "", "is a folder"},
      {"a FIFO", device, dir / "fifo", "", "FIFO"},
      {"an existing image", device, kept, "", "already exists; add --overwrite to replace it"},
      {"an odd-sized stand-in", dir / "odd.bin", dir / "x.img", "", "not a whole number of 512-byte sectors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Cli(dir, "capture " + Quote(c.source) + " " + Quote(c.target) + " --file" + c.options);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Capturing"), std::string::npos) << "nothing was read: " << r.err;
    // All the targets are checked after every case, not just the one in use. The links must still
    // be links, and kept must hold its old sector, which a capture that followed to-file would
    // have replaced.
    EXPECT_EQ(fs::read_symlink(dir / "to-device"), "/dev/null");
    EXPECT_TRUE(fs::is_symlink(dir / "to-file"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_EQ(test::ReadBytes(kept), Pattern(512));
    EXPECT_FALSE(fs::exists(dir / "x.img"));
  }
  for (const auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().string().find(".partial-"), std::string::npos) << e.path();

  // Agreed: the existing image is replaced.
  const Result r = Cli(dir, "capture " + Quote(device) + " " + Quote(kept) + " --file --overwrite --quiet");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(kept), Pattern(300 * 512));
}

// `write --file` copied a container's header onto the drive: the volume landed
// late and its tail was cut.
TEST_F(DriveCommands, AWriteSkipsTheContainerHeader) {
  // A 360 KiB volume is 368640 bytes; wrapped holds the same volume behind 4608 bytes of header,
  // which is nine sectors.
  const std::string plain = dir / "floppy.img";
  ASSERT_TRUE(test::Run("mkfs.fat -C -n WRAPPED " + Quote(plain) + " 360"));
  test::Run("mcopy -i " + Quote(plain) + " " + Quote(dir / "mounts") + " ::NOTE.TXT");
  const std::string wrapped = dir / "floppy.ddi";
  test::AddHeader(plain, wrapped, 4608);
  test::Patch(wrapped, 0, {'I', 'M'});  // DiskDupe 6.x: "IM" and version 3
  test::Patch(wrapped, 10, {0x03});
  // The drive is exactly as large as the bare volume, so there is no room for the header as well.
  // The 0xEE filling differs from a fresh volume's zeros, so any sector left unwritten would fail
  // the comparison.
  test::WriteBytes(device, std::vector<std::uint8_t>(fs::file_size(plain), 0xEE));
  const Result r = Cli(dir, "write " + Quote(wrapped) + " " + Quote(device) + " --yes --file");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(device), test::ReadBytes(plain));
  EXPECT_NE(r.err.find("4608-byte header is not written"), std::string::npos) << r.err;
}

// An image larger than the drive lost its tail with a warning and exit code 0.
TEST_F(DriveCommands, AnImageLargerThanTheDriveIsWrittenOnlyWithTruncate) {
  test::WriteBytes(dir / "large.img", std::vector<std::uint8_t>(400 * 512, 0x42));
  // The image has 400 sectors and the drive 300. Without --truncate the command must fail before
  // it changes a byte, which also leaves the pattern in place for the second run to overwrite.
  Result r = Cli(dir, "write " + Quote(dir / "large.img") + " " + Quote(device) + " --yes --file");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is larger than"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--truncate"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadBytes(device), Pattern(300 * 512));

  r = Cli(dir, "write " + Quote(dir / "large.img") + " " + Quote(device) + " --yes --file --truncate --quiet");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(device), std::vector<std::uint8_t>(300 * 512, 0x42));
}

// A compressed image is unpacked on the fly; one that is cut short stops the
// write with a line naming it and exit code 1.
TEST_F(DriveCommands, CompressedImagesAreUnpackedAndACutShortOneStops) {
  const std::string plain = dir / "small.img";
  test::WriteBytes(plain, Pattern(200 * 512));
  ASSERT_TRUE(test::Run("(bzip2 -c " + Quote(plain) + " > " + Quote(plain + ".bz2") + ")"));
  Result r = Cli(dir, "write " + Quote(plain + ".bz2") + " " + Quote(device) + " --yes --file --no-verify");
  ASSERT_EQ(r.code, 0) << r.err;
  // The unpacked image fills 200 sectors; the remaining 100 must be zeroed, just as after a short
  // plain image.
  std::vector<std::uint8_t> expected = Pattern(200 * 512);
  expected.resize(300 * 512, 0);
  EXPECT_EQ(test::ReadBytes(device), expected);
  EXPECT_EQ(r.err.find("Verified"), std::string::npos) << r.err;

  // A pipeline returns the status of its last command, so an xz that ends early on the closed pipe
  // does not fail the assertion.
  ASSERT_TRUE(test::Run("(xz -c " + Quote(plain) + " | head -c 300 > " + Quote(plain + ".xz") + ")"));
  r = Cli(dir, "write " + Quote(plain + ".xz") + " " + Quote(device) + " --yes --file --quiet");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(plain + ".xz: The compressed image ends before its data does (xz); the write was stopped"),
            std::string::npos)
      << r.err;
}

// Runs vellicor-cli in the background with its standard error in errFile.
pid_t Spawn(const std::vector<std::string>& args, const std::string& errFile) {
  // Starts the program without a shell in between, so the returned pid is the program's own and a
  // signal reaches it directly. argv only points into cli and copy, so both must stay alive and
  // unchanged until posix_spawn has returned. No VELLICOR_* variables are added here, unlike in
  // Cli.
  std::vector<char*> argv;
  std::string cli = kCli;
  argv.push_back(cli.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC matters because the signal test reuses one file: its count of one line per run would
  // otherwise include earlier runs.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (::posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Polls about once a millisecond, up to 20000 times, so a hang ends in a failed test after 20
// seconds or a little more. The condition is evaluated once more for the return value, so it must
// stay true once it has been met.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

std::string Text(const std::string& path) {
  const auto bytes = test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// SIGTERM and SIGHUP left gigabytes of IMAGE.partial-XXXXXX behind without a
// word; SIGINT exited 1, as bad sectors do; a write killed by SIGTERM printed nothing.
TEST_F(DriveCommands, SignalsStopATransferAndSayWhatWasLeft) {
  const std::string big = dir / "big.bin";  // sparse: long enough to be caught running
  test::WriteBytes(big, {});
  test::Truncate(big, std::int64_t(2) << 30);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t pid = Spawn({"capture", big, dir / "copy.img", "--file", "--quiet"}, dir / "err.txt");
    // A failed spawn has to end the test here: kill with a pid of -1 would signal every process
    // the user is allowed to reach.
    ASSERT_GT(pid, 0);
    // Waits until the partial image has bytes in it, so the signal arrives in the middle of
    // copying and there is a file to remove.
    const bool started = WaitUntil([&] {
      for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().string().find("copy.img.partial-") != std::string::npos) return fs::file_size(e.path()) > 0;
      return false;
    });
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Asserted only after kill and waitpid, so that a run which never got going is still stopped
    // and reaped.
    ASSERT_TRUE(started);
    // The program must catch the signal and exit by itself; death by the default action would make
    // WIFEXITED false. The expected codes are 143 for SIGTERM, 129 for SIGHUP and 130 for SIGINT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // The search text matches both the finished name and the .partial- name, so neither may
    // remain.
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.path().string().find("copy.img"), std::string::npos) << e.path();
    const std::string err = Text(dir / "err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("capture stopped by SIG"), std::string::npos) << err;
    EXPECT_NE(err.find("was removed"), std::string::npos) << err;
  }

  // A write: the drive is left part new, part old, and the last line says where.
  // Its first MiB is zeroed first and written last, so it is zero then.
  const std::string image = dir / "image.img";  // sparse too, but for a sector at 2 MiB
  test::WriteBytes(image, {});
  test::Truncate(image, std::int64_t(1) << 30);
  // This marker is what the polling below looks for: the target reads as zeros at 2 MiB until the
  // write has got that far.
  test::Patch(image, 2 << 20, std::vector<std::uint8_t>(512, 0x5C));
  test::Truncate(big, std::int64_t(1) << 30);
  // A non-zero first byte on the old drive makes the zeroing visible at the end of the test.
  test::Patch(big, 0, {0x77});
  const pid_t pid = Spawn({"write", image, big, "--yes", "--file", "--quiet"}, dir / "err.txt");
  ASSERT_GT(pid, 0);
  const bool started = WaitUntil([&] {
    // Opened anew on each poll, so no stale buffer hides the progress. At end of file get()
    // returns -1, which does not match the marker.
    std::ifstream in(big, std::ios::binary);
    in.seekg(2 << 20);
    return in.get() == 0x5C;
  });
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  const std::string err = Text(dir / "err.txt");
  EXPECT_NE(err.find("write stopped by SIGTERM after "), std::string::npos) << err;
  // The drive was cut to 1 GiB above, and 1073741824 / 512 gives 2097152 sectors.
  EXPECT_NE(err.find(" of 2097152 sectors"), std::string::npos) << err;
  EXPECT_NE(err.find("the first MiB was zeroed"), std::string::npos) << err;
  std::ifstream in(big, std::ios::binary);
  EXPECT_EQ(in.get(), 0);
}

TEST_F(DriveCommands, ACaptureThatCannotCreateItsImageLeavesNothing) {
  const Result r = Cli(dir, "capture " + Quote(device) + " " + Quote(dir / "no/such/folder/x.img") + " --file --json");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("cannot create file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vel
