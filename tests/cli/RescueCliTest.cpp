// capture with a map: on a file standing in for a drive, and on a loop device
// over a FUSE file that fails chosen sectors with EIO (needs root, /dev/fuse,
// losetup and libfuse3; skipped where any is missing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "capture/RescueMap.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;
namespace fs = std::filesystem;

const std::string kCli = VELLICOR_CLI;

struct Result {
  int code;
  std::string out, err;
};

Result Cli(const test::TempDir& dir, const std::string& args) {
  int code = -1;
  std::string out = test::Capture(Quote(kCli) + " " + args + " 2>" + Quote(dir / "err.txt"), &code);
  const auto bytes = test::ReadBytes(dir / "err.txt");
  return {code, out, std::string(bytes.begin(), bytes.end())};
}

std::vector<std::uint8_t> Pattern(std::int64_t sectors) {
  std::vector<std::uint8_t> bytes(std::size_t(sectors) * 512);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + i / 509);
  return bytes;
}

// The map's blocks in sectors: "0+8+ 8+2- ...".
std::string MapText(const std::string& path) {
  tqRescueMap map;
  std::string error;
  if (!map.Load(path, error)) return error;
  std::string out;
  for (const auto& b : map.Blocks())
    out += std::to_string(b.Pos / 512) + "+" + std::to_string(b.Size / 512) + char(b.Status) + " ";
  return out;
}

// Bytes with the given sectors zeroed, as a capture stores unreadable ones.
std::vector<std::uint8_t> Zeroed(std::vector<std::uint8_t> bytes, const std::vector<std::pair<int, int>>& areas) {
  for (auto [first, count] : areas) std::fill_n(bytes.begin() + first * 512, count * 512, 0);
  return bytes;
}

TEST(RescueCli, MapOnAStandInFile) {
  test::TempDir dir;
  const std::string device = dir / "disk.bin", image = dir / "copy.img", map = dir / "copy.img.map";
  test::WriteBytes(device, Pattern(300));
  const std::string capture = "capture " + Quote(device) + " " + Quote(image) + " --file --quiet --map " + Quote(map);

  Result r = Cli(dir, capture + " --json");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"map\":"), std::string::npos) << r.out;
  EXPECT_EQ(MapText(map), "0+300+ ");
  EXPECT_EQ(test::ReadBytes(image), Pattern(300));

  // The same command again resumes: nothing is left to read, the image stays,
  // and no --overwrite is needed for the image the map belongs to.
  test::Patch(image, 0, {0x77});  // what the drive would not give again
  r = Cli(dir, capture);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(image)[0], 0x77);

  // Retries without a map: the image still comes into place only when complete.
  r = Cli(dir, "capture " + Quote(device) + " " + Quote(dir / "plain.img") + " --file --quiet --retries 2");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadBytes(dir / "plain.img"), Pattern(300));
  EXPECT_FALSE(fs::exists(dir / "plain.img.map"));

  test::WriteText(dir / "small.map", "0 ?\n0 0x400 ?\n");
  test::WriteText(dir / "half.map", "0 ?\n0 0x200 +\n0x200 0x25600 ?\n");
  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    std::string args;
    int code;
    const char* message;
  } refused[] = {
      {"retries not a number", capture + " --retries many", 2, "--retries takes a number"},
      {"map is a folder",
       "capture " + Quote(device) + " " + Quote(dir / "x.img") + " --file --map " + Quote(dir / "folder"), 3,
       "is a folder"},
      {"map of another drive",
       "capture " + Quote(device) + " " + Quote(dir / "y.img") + " --file --map " + Quote(dir / "small.map"), 3,
       "is of a drive of 1024 bytes"},
      {"image of the map missing",
       "capture " + Quote(device) + " " + Quote(dir / "z.img") + " --file --map " + Quote(dir / "half.map"), 3,
       "is missing, but its map"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    r = Cli(dir, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "x.img") || fs::exists(dir / "y.img") || fs::exists(dir / "z.img"));
}

// A loop device over a FUSE file whose chosen sectors fail with EIO.
class BadSectorDrive {
public:
  BadSectorDrive(const test::TempDir& dir, const std::string& name, std::int64_t sectors, const std::string& bad,
                 int delayUs)
      : BadSectorDrive(dir, name, Pattern(sectors), bad, delayUs) {}
  BadSectorDrive(const test::TempDir& dir, const std::string& name, std::vector<std::uint8_t> bytes,
                 const std::string& bad, int delayUs)
      : Bytes(std::move(bytes)), m_mount(dir / (name + ".mnt")) {
#ifndef VELLICOR_BAD_SECTOR_FILE
    Why = "the FUSE test server was not built (install libfuse3-dev: scripts/setup.sh core)";
    return;
#else
    if (::geteuid() != 0)
      Why = "needs root for losetup and a FUSE mount";
    else if (!fs::exists("/dev/fuse"))
      Why = "/dev/fuse is missing";
    else if (test::SystemTool("losetup").empty())
      Why = "losetup is not available";
    if (!Why.empty()) return;
    const std::string backing = dir / (name + ".bin");
    test::WriteBytes(backing, Bytes);
    fs::create_directory(m_mount);
    int code = -1;
    test::Capture(Quote(VELLICOR_BAD_SECTOR_FILE) + " " + Quote(m_mount) + " --backing=" + Quote(backing) +
                      " --bad=" + bad + " --delay-us=" + std::to_string(delayUs) + " 2>&1",
                  &code);
    if (code != 0) {
      Why = "the FUSE file could not be mounted";
      return;
    }
    m_mounted = true;
    Device = test::TrimEnd(test::Capture(
        Quote(test::SystemTool("losetup")) + " -r --find --show " + Quote(m_mount + "/disk") + " 2>/dev/null", &code));
    if (code != 0 || Device.empty()) {
      Device.clear();
      Why = "no loop device could be set up over the FUSE file";
    }
#endif
  }
  ~BadSectorDrive() {
    if (!Device.empty()) test::Capture(Quote(test::SystemTool("losetup")) + " -d " + Quote(Device) + " 2>/dev/null");
    if (m_mounted) test::Capture("umount -l " + Quote(m_mount) + " 2>/dev/null");
  }
  BadSectorDrive(const BadSectorDrive&) = delete;
  BadSectorDrive& operator=(const BadSectorDrive&) = delete;

  std::vector<std::uint8_t> Bytes;
  std::string Device, Why;

private:
  std::string m_mount;
  bool m_mounted = false;
};

pid_t Spawn(const std::vector<std::string>& args, const std::string& errFile) {
  std::vector<std::string> copy = args;
  copy.insert(copy.begin(), kCli);
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The map has exactly the failing sectors as bad, ddrescuelog agrees, and the
// image holds zeros only there.
TEST(RescueCliOnLoop, TheMapHasExactlyTheUnreadableSectors) {
  test::TempDir dir;
  BadSectorDrive drive(dir, "bad", 4096, "1000:8,3000:16", 0);
  if (drive.Device.empty()) GTEST_SKIP() << drive.Why;
  const std::string image = dir / "copy.img", map = dir / "copy.map";
  const Result r =
      Cli(dir, "capture " + Quote(drive.Device) + " " + Quote(image) + " --quiet --json --map " + Quote(map));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(MapText(map), "0+1000+ 1000+8- 1008+1992+ 3000+16- 3016+1080+ ");
  EXPECT_EQ(test::ReadBytes(image), Zeroed(drive.Bytes, {{1000, 8}, {3000, 16}}));
  EXPECT_NE(r.err.find("24 sectors could not be read"), std::string::npos) << r.err;

  if (std::system("command -v ddrescuelog >/dev/null 2>&1") != 0) GTEST_SKIP() << "ddrescuelog (gddrescue) missing";
  // Its summary: "bad-sector:    12288 B,  in    2 area(s)", larger sizes in kB or MB.
  const std::string summary = test::Capture("ddrescuelog -t " + Quote(map));
  for (const auto& [label, bytes, areaCount] :
       {std::tuple{"bad-sector:", 24 * 512, 2}, {"rescued:", (4096 - 24) * 512, 3}}) {
    SCOPED_TRACE(label);
    const auto at = summary.find(label);
    ASSERT_NE(at, std::string::npos) << summary;
    std::istringstream line(summary.substr(at + std::strlen(label)));
    double value = 0;
    std::string unit, in;
    int areas = 0;
    line >> value >> unit >> in >> areas;
    const double scale = unit == "B," ? 1 : unit == "kB," ? 1e3 : unit == "MB," ? 1e6 : 0;
    EXPECT_EQ(std::int64_t(bytes / scale), std::int64_t(value)) << summary;
    EXPECT_EQ(areas, areaCount) << summary;
  }
}

// The bad areas are whole 4 KiB pages: the FUSE file is read through the page cache.

// SIGINT half-way keeps the image under its name with the map; the same
// command then finishes it, byte for byte what an unstopped capture gives.
TEST(RescueCliOnLoop, StoppedBySigintAndResumed) {
  test::TempDir dir;
  BadSectorDrive drive(dir, "slow", 8192, "504:8,6000:8", 20000);
  if (drive.Device.empty()) GTEST_SKIP() << drive.Why;
  const std::string image = dir / "copy.img", map = dir / "copy.map";
  const std::vector<std::string> args = {"capture", drive.Device, image, "--map", map, "--quiet"};
  const pid_t pid = Spawn(args, dir / "err.txt");
  ASSERT_GT(pid, 0);
  // The image is as long as the drive from the start, but sparse: its blocks
  // grow as sectors are written (the drive's own read count also moves when
  // udev looks at a new loop device).
  const auto written = [&image] {
    struct stat st {};
    return ::stat(image.c_str(), &st) == 0 ? std::int64_t(st.st_blocks) * 512 : 0;
  };
  for (int i = 0; i < 20000 && written() < 256 * 1024; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 130) << test::Capture("cat " + Quote(dir / "err.txt"));
  const std::string stopped = MapText(map);
  EXPECT_NE(stopped.find_first_of("?*/"), std::string::npos) << stopped;
  EXPECT_EQ(fs::file_size(image), drive.Bytes.size());
  const auto err = test::ReadBytes(dir / "err.txt");
  EXPECT_NE(std::string(err.begin(), err.end()).find("were kept: run the same command again to resume"),
            std::string::npos);

  std::string resume = "capture " + Quote(drive.Device) + " " + Quote(image) + " --map " + Quote(map) + " --quiet";
  const Result r = Cli(dir, resume);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(MapText(map), "0+504+ 504+8- 512+5488+ 6000+8- 6008+2184+ ");
  EXPECT_EQ(test::ReadBytes(image), Zeroed(drive.Bytes, {{504, 8}, {6000, 8}}));
}

// Killed (SIGKILL, no chance to save) at random moments, from the first
// millisecond on, the same command resumes every time and ends with the image
// an unstopped capture gives, byte for byte, and the same map. On a file
// standing in for a drive, and on a slow loop device with bad sectors where
// root and FUSE allow.
TEST(RescueCli, KilledAtRandomMomentsAndResumed) {
  test::TempDir dir;
  const std::string standIn = dir / "stand-in.bin";
  test::WriteBytes(standIn, Pattern(131072));  // 64 MiB
  BadSectorDrive slow(dir, "slow", 8192, "504:8,6000:8", 1000);
  struct Drive {
    const char* name;
    std::string device, extra;
  };
  std::vector<Drive> drives = {{"stand-in file", standIn, " --file"}};
  if (!slow.Device.empty()) drives.push_back({"slow loop device", slow.Device, ""});
  std::mt19937 random(20270104);
  for (const Drive& d : drives) {
    SCOPED_TRACE(d.name);
    const std::string reference = dir / "reference.img", image = dir / "killed.img", map = image + ".map";
    for (const std::string& f : {reference, reference + ".map", image, map}) fs::remove(f);
    const auto start = std::chrono::steady_clock::now();
    Result r = Cli(dir, "capture " + Quote(d.device) + " " + Quote(reference) + " --quiet --map " +
                            Quote(reference + ".map") + d.extra);
    ASSERT_LE(r.code, 1) << r.err;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::vector<std::string> args = {"capture", d.device, image, "--quiet", "--map", map};
    if (!d.extra.empty()) args.push_back("--file");
    for (int kill = 0; kill < 6; ++kill) {
      const auto at = std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(took.count(), 1))(random));
      SCOPED_TRACE("killed after " + std::to_string(at.count()) + " us");
      const pid_t pid = Spawn(args, dir / "err.txt");
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(at);
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      // Whatever moment it died at, an image never stands without its map.
      EXPECT_FALSE(fs::exists(image) && !fs::exists(map));
    }
    r = Cli(dir, "capture " + Quote(d.device) + " " + Quote(image) + " --quiet --map " + Quote(map) + d.extra);
    ASSERT_LE(r.code, 1) << r.err;
    EXPECT_EQ(MapText(map), MapText(reference + ".map"));
    EXPECT_TRUE(test::ReadBytes(image) == test::ReadBytes(reference)) << "the resumed image differs";
    tqRescueMap finished;
    std::string error;
    ASSERT_TRUE(finished.Load(map, error)) << error;
    EXPECT_EQ(finished.CurrentStatus, '+');
  }
}

// From drive to damage: a FAT floppy and a CD made by the real tools are
// captured from a drive that fails sectors under a file the test placed, and
// damage names that file with the bytes lost; a hit in free space is harmless.
TEST(RescueCliOnLoop, DamageNamesTheFilesOnTheBadSectors) {
  test::TempDir dir;
  test::AddSystemToolFolders();
  test::WriteText(dir / "Big file.bin", std::string(20480, 'b'));
  const std::string floppy = dir / "floppy.img", tree = dir / "tree", cd = dir / "cd.iso";
  if (test::SystemTool("mkfs.fat").empty()) GTEST_SKIP() << "mkfs.fat (dosfstools) missing";
  ASSERT_TRUE(test::Run("mkfs.fat -C " + Quote(floppy) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " +
                        Quote(floppy) + " " + Quote(dir / "Big file.bin") + " ::/"));
  std::smatch m;
  const std::string shown = test::Capture("MTOOLS_SKIP_CHECK=1 mshowfat -i " + Quote(floppy) + " '::/Big file.bin'");
  ASSERT_TRUE(std::regex_search(shown, m, std::regex("<([0-9]+)"))) << shown;
  // One 512-byte sector per cluster, the data area from sector 33 on.
  const std::int64_t fatFileSector = 33 + std::stoll(m[1]) - 2;

  ASSERT_TRUE(test::Run("mkdir -p " + Quote(tree + "/d") + " && cp " + Quote(dir / "Big file.bin") + " " +
                        Quote(tree + "/d/big.bin") + " && xorriso -as mkisofs -quiet -R -J -o " + Quote(cd) + " " +
                        Quote(tree)));
  const std::string lba =
      test::Capture("xorriso -indev " + Quote(cd) + " -find /d/big.bin -exec report_lba -- 2>/dev/null");
  ASSERT_TRUE(std::regex_search(lba, m, std::regex("File data lba: *[0-9]+ *, *([0-9]+) *,"))) << lba;
  const std::int64_t cdFileSector = std::stoll(m[1]) * 4;  // 2048-byte blocks in 512-byte sectors

  const struct {
    const char* name;
    std::string image;
    std::int64_t fileSector;
    std::string path;
  } cases[] = {{"FAT", floppy, fatFileSector, "Big file.bin"}, {"CD", cd, cdFileSector, "d/big.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole 4 KiB page inside the file fails, and on the floppy one in free space too.
    const std::int64_t bad = (c.fileSector / 8 + 1) * 8;
    const std::string areas = std::to_string(bad) + ":8" + (c.image == floppy ? ",2000:8" : "");
    BadSectorDrive drive(dir, c.name, test::ReadBytes(c.image), areas, 0);
    if (drive.Device.empty()) GTEST_SKIP() << drive.Why;
    const std::string image = dir / (std::string(c.name) + ".copy"), map = image + ".map";
    Result r = Cli(dir, "capture " + Quote(drive.Device) + " " + Quote(image) + " --quiet --map " + Quote(map));
    EXPECT_EQ(r.code, 1) << r.err;
    r = Cli(dir, "damage " + Quote(image) + " " + Quote(map));
    EXPECT_EQ(r.code, 1) << r.out;
    const std::int64_t lost = (bad - c.fileSector) * 512;
    const std::string line = "file \"" + c.path + "\": bytes " + std::to_string(lost) + "-" +
                             std::to_string(lost + 4095) + " of 20480: lost";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    if (c.image == floppy) {
      EXPECT_NE(r.out.find("free space: 4096 bytes"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace vel
