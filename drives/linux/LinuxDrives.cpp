/*
 * Answers which drives exist, what type they are, and whether a path or a mount touches a given
 * one. Most answers start from a device number taken with stat, which SysfsDir turns into a real
 * folder under /sys; containment is then read from parent folders and "slaves" links.
 * DeviceContains walks from the upper device down to the disk, while WhereOnDevice also follows
 * mountinfo and the files behind loop devices, calling itself for each such file. LinuxDriveSystem
 * packs the type lookup and the opening of a device, with its broker fallback, into callbacks.
 */
#include "drives/linux/LinuxDrives.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drives/linux/LinuxBlockDevice.h"
#include "drives/linux/UDisksBroker.h"
#include "drives/linux/UdevDrives.h"

namespace vel {
namespace fs = std::filesystem;
namespace {

// Capacities are compared exactly: a removable disk of 1474560 bytes matches, one a single sector
// larger does not.
constexpr std::array<std::int64_t, 7> kFloppyBytes = {368640, 737280, 1228800, 1474560, 1720320, 2949120, 1261568};

// A missing file and one without a leading number both give 0, so a disk without a readable
// "removable" flag counts as not removable.
std::int64_t ReadNumber(const fs::path& file) {
  std::ifstream in(file);
  std::int64_t value = 0;
  return (in >> value) ? value : 0;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The link is named by number, as in dev/block/8:17. Resolving it gives the real folder, which
// ends in sdb/sdb1 for a partition, so callers can compare folders as paths and take a partition's
// parent as its disk.
std::optional<fs::path> SysfsDir(std::uint64_t device, const std::string& sysRoot) {
  std::error_code ec;
  const fs::path link =
      fs::path(sysRoot) / "dev" / "block" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  fs::path dir = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  return dir;
}

// Searches downwards from part. For a mapped volume on sdb1, its slaves folder leads to
// .../sdb/sdb1, whose parent is the folder of sdb, so the volume counts as part of sdb. A device
// without a slaves folder gives an empty loop, because the error code keeps the iterator from
// throwing.
bool DirContains(const fs::path& disk, const fs::path& part, int depth) {
  if (part == disk || (fs::exists(part / "partition") && part.parent_path() == disk)) return true;
  if (depth > 8) return false;  // device stacks are shallow; a cycle is not followed
  std::error_code ec;
  for (const auto& slave : fs::directory_iterator(part / "slaves", ec)) {
    std::error_code ec2;
    const fs::path target = fs::canonical(slave.path(), ec2);
    if (!ec2 && DirContains(disk, target, depth + 1)) return true;
  }
  return false;
}

// The block device number of a device node, or of a sysfs-less stand-in.
std::optional<std::uint64_t> DeviceNumber(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

std::string Unescape(const std::string& field) {  // /proc/mounts writes " " as \040
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Near the end of the field substr returns fewer than three characters, and the size test then
    // leaves a trailing backslash as it is.
    const std::string octal = field.substr(i + 1, 3);
    if (field[i] == '\\' && octal.size() == 3 && octal.find_first_not_of("01234567") == std::string::npos) {
      out += char(std::stoi(octal, nullptr, 8));
      // With the loop's own increment this passes all four characters of the escape.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Symbolic links are followed, so a link to a device node equals the node. A path that does not
// exist gives false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

// The "sr" test must come first: optical drives usually set the removable flag too and would
// otherwise be reported as Removable.
TDriveType DriveTypeOf(const std::string& name, bool removable) {
  if (StartsWith(name, "sr")) return TDriveType::CdRom;
  if (StartsWith(name, "fd") || removable) return TDriveType::Removable;
  return TDriveType::Fixed;
}

bool IsFloppyDrive(const std::string& name, bool removable, std::int64_t bytes) {
  if (StartsWith(name, "fd")) return true;
  return removable && std::find(kFloppyBytes.begin(), kFloppyBytes.end(), bytes) != kFloppyBytes.end();
}

std::vector<tqDriveInfo> EnumerateDrives(tqDeviceDatabase& database, const std::string& devRoot) {
  std::vector<tqDriveInfo> drives;
  for (const tqBlockDeviceRecord& record : database.Disks())
    if (auto drive = DescribeDrive(record, devRoot)) drives.push_back(std::move(*drive));
  std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return drives;
}

std::vector<tqDriveInfo> EnumerateDrives(const tqLinuxPaths& paths) {
  std::unique_ptr<tqDeviceDatabase> database;
  // A null result from UdevDatabase also falls back to the folders, so the live machine can end up
  // on either source.
  if (paths.SysRoot == tqLinuxPaths().SysRoot) database = UdevDatabase();
  if (!database) database = SysfsDatabase(paths);
  return EnumerateDrives(*database, paths.DevRoot);
}

// The arguments are not interchangeable: disk is the lower device and part the one that may lie on
// it. Equal numbers match even when /sys knows neither.
bool DeviceContains(std::uint64_t disk, std::uint64_t part, const std::string& sysRoot) {
  if (disk == part) return true;
  const auto diskDir = SysfsDir(disk, sysRoot);
  const auto partDir = SysfsDir(part, sysRoot);
  return diskDir && partDir && DirContains(*diskDir, *partDir, 0);
}

// Returns the first match in table order. For /dev/sdb, a line "/dev/sdb1 /media/my\040stick"
// matches because sdb contains sdb1, and gives "/media/my stick". A regular file has no device
// number and can match only as the source itself.
std::optional<std::string> FindMountOf(const std::string& device, const tqLinuxPaths& paths) {
  std::ifstream mounts(paths.Mounts);
  const auto deviceNumber = DeviceNumber(device);
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, target;
    if (!(fields >> source >> target)) continue;
    source = Unescape(source);
    if (source.empty() || source[0] != '/') continue;  // proc, tmpfs and the like
    const auto sourceNumber = DeviceNumber(source);
    if (SameFile(source, device) ||
        (deviceNumber && sourceNumber && DeviceContains(*deviceNumber, *sourceNumber, paths.SysRoot)))
      return Unescape(target);
  }
  return std::nullopt;
}

namespace {

constexpr int kStackDepth = 4;  // loop devices over files on loop devices, and so on

// The folders in /sys of the devices whose blocks device stores: itself, the
// disk of a partition, and the members of a device-mapper or RAID volume.
void StoringDevices(const fs::path& dir, std::vector<fs::path>& out, int depth) {
  // The list doubles as the visited set, so a device reached by two routes is entered once and a
  // cycle ends.
  if (depth > 8 || std::find(out.begin(), out.end(), dir) != out.end()) return;
  out.push_back(dir);
  std::error_code ec;
  if (fs::exists(dir / "partition", ec)) StoringDevices(dir.parent_path(), out, depth + 1);
  for (const auto& slave : fs::directory_iterator(dir / "slaves", ec)) {
    std::error_code ec2;
    const fs::path target = fs::canonical(slave.path(), ec2);
    if (!ec2) StoringDevices(target, out, depth + 1);
  }
}

std::string NodeOf(const fs::path& sysDir, const tqLinuxPaths& paths) {
  return paths.DevRoot + "/" + sysDir.filename().string();
}

// The file behind a loop device, by the path the kernel shows; empty for
// another kind of device or a file deleted since.
std::string BackingFile(const fs::path& sysDir) {
  std::ifstream in(sysDir / "loop" / "backing_file");
  std::string path;
  if (!std::getline(in, path) || path.empty() || path[0] != '/') return {};
  return path;
}

// True when the loop device at sysDir reads the file with st's device and inode.
// Asked of the device itself where it can be opened (a renamed file keeps its
// inode), else by the path /sys shows.
bool LoopReadsFile(const fs::path& sysDir, const struct stat& st, const tqLinuxPaths& paths) {
  if (!fs::exists(sysDir / "loop")) return false;
  // Opening may fail for lack of rights; the path comparison further down then decides alone.
  const int fd = ::open(NodeOf(sysDir, paths).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    loop_info64 info{};
    const bool known = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    ::close(fd);
    // The kernel's own 32-bit device encoding: 12 bits of major, 20 of minor.
    const std::uint64_t d = info.lo_device;
    // For example 0x100811 gives major 8 and minor 0x11 | 0x100 = 273. The inode must match as
    // well, since inode numbers repeat between file systems.
    if (known && makedev((d >> 8) & 0xfff, (d & 0xff) | ((d >> 12) & 0xfff00)) == st.st_dev &&
        info.lo_inode == st.st_ino)
      return true;
  }
  struct stat backing {};
  const std::string path = BackingFile(sysDir);
  return !path.empty() && ::stat(path.c_str(), &backing) == 0 && backing.st_dev == st.st_dev &&
         backing.st_ino == st.st_ino;
}

// The block devices behind a file system's device number: the number itself,
// and the source mountinfo names for it (a btrfs volume has a number of its
// own), each with its mount point.
std::vector<std::pair<dev_t, std::string>> HoldersOf(dev_t fileSystem, const tqLinuxPaths& paths) {
  std::vector<std::pair<dev_t, std::string>> holders = {{fileSystem, {}}};
  std::ifstream in(paths.MountInfo);
  const std::string number = std::to_string(major(fileSystem)) + ":" + std::to_string(minor(fileSystem));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor, root, mountPoint;
    if (!(fields >> id >> parent >> majorMinor >> root >> mountPoint) || majorMinor != number) continue;
    // The first entry stays the file system's own number, with the first mount point listed for
    // it; it exists even when mountinfo has no matching line.
    if (holders[0].second.empty()) holders[0].second = Unescape(mountPoint);
    // The number of optional fields before the separator varies, so type and source are found by
    // searching for it, not by counting fields.
    const auto dash = line.find(" - ");
    std::istringstream tail(dash == std::string::npos ? std::string() : line.substr(dash + 3));
    std::string type, source;
    struct stat st {};
    if (tail >> type >> source && ::stat(Unescape(source).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev != fileSystem)
      holders.emplace_back(st.st_rdev, Unescape(mountPoint));
  }
  return holders;
}

// Returns the end of a sentence, or none. First it asks whether the file backs the device or
// something storing it, then whether its file system lies on the device, and last whether that
// file system sits on a loop device whose own file does.
std::optional<std::string> WhereOnDevice(const fs::path& path, dev_t device, const fs::path& deviceDir,
                                         const std::string& deviceName, const tqLinuxPaths& paths, int depth) {
  fs::path probe = path;
  struct stat st {};
  // Climbs to the nearest existing folder, so a file yet to be created is judged by where it would
  // land. The root is its own parent, which ends the climb.
  while (::stat(probe.c_str(), &st) != 0) {
    if (probe == probe.parent_path()) return std::nullopt;
    probe = probe.parent_path();
  }
  std::vector<fs::path> stores;
  StoringDevices(deviceDir, stores, 0);
  // After a climb, st describes a folder, not the file, so the loop comparison applies only to the
  // path itself.
  if (probe == path && S_ISREG(st.st_mode))
    for (const fs::path& store : stores)
      if (LoopReadsFile(store, st, paths))
        return "is the file behind " + NodeOf(store, paths) +
               (store == deviceDir ? std::string() : ", which holds " + deviceName);
  for (const auto& [holder, mountPoint] : HoldersOf(st.st_dev, paths)) {
    const auto holderDir = SysfsDir(holder, paths.SysRoot);
    if (!holderDir) continue;
    const std::string where = NodeOf(*holderDir, paths) + (mountPoint.empty() ? "" : ", mounted on " + mountPoint);
    if (DeviceContains(device, holder, paths.SysRoot)) return "is on " + where;
    // Depth starts at 0, so files behind loop devices are followed up to four times; this also
    // ends a chain that returns to itself.
    if (depth >= kStackDepth) continue;
    std::vector<fs::path> under;
    StoringDevices(*holderDir, under, 0);
    for (const fs::path& loop : under) {
      const std::string file = BackingFile(loop);
      if (file.empty()) continue;
      if (auto deeper = WhereOnDevice(file, device, deviceDir, deviceName, paths, depth + 1))
        return "is on " + where + ", whose file " + file + " " + *deeper;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WherePathLiesOnDevice(const std::string& path, const std::string& device,
                                                 const tqLinuxPaths& paths) {
  if (SameFile(path, device)) return "is " + device + " itself";
  const auto deviceNumber = DeviceNumber(device);
  if (!deviceNumber) return std::nullopt;  // a regular file standing in: only itself
  const auto deviceDir = SysfsDir(*deviceNumber, paths.SysRoot);
  std::error_code ec;
  // A relative "new.img" would climb to an empty path instead of the current folder, so the path
  // is made absolute first.
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (!deviceDir) {  // a device /sys does not know: only its own file systems
    struct stat st {};
    fs::path probe = absolute;
    while (::stat(probe.c_str(), &st) != 0 && probe != probe.parent_path()) probe = probe.parent_path();
    if (st.st_dev == *deviceNumber) return "is on " + device;
    return std::nullopt;
  }
  return WhereOnDevice(absolute, *deviceNumber, *deviceDir, device, paths, 0);
}

bool PathLivesOnDevice(const std::string& path, const std::string& device, const tqLinuxPaths& paths) {
  return WherePathLiesOnDevice(path, device, paths).has_value();
}

// The callbacks hold their own copies of the paths and a share of the broker, so the returned
// system may outlive the arguments.
tqDriveSystem LinuxDriveSystem(const tqLinuxPaths& paths, bool allowRegularFiles,
                               std::shared_ptr<tqDeviceBroker> broker) {
  tqDriveSystem system;
  system.PlatformClass = pcNT;
  system.DriveType = [paths, allowRegularFiles](const std::string& drive) {
    struct stat st {};
    if (::stat(drive.c_str(), &st) != 0) return TDriveType::Unknown;
    if (S_ISREG(st.st_mode)) return allowRegularFiles ? TDriveType::Fixed : TDriveType::Unknown;
    if (!S_ISBLK(st.st_mode)) return TDriveType::Unknown;
    auto dir = SysfsDir(st.st_rdev, paths.SysRoot);
    if (!dir) return TDriveType::Fixed;
    // The removable flag lies in the disk's folder, not the partition's.
    if (fs::exists(*dir / "partition")) dir = dir->parent_path();  // a partition is of its disk's type
    return DriveTypeOf(dir->filename().string(), ReadNumber(*dir / "removable") == 1);
  };
  system.OpenDevice = [allowRegularFiles, broker](const std::string& drive, TDeviceAccess access) {
    tqOpenedDevice opened = OpenLinuxBlockDevice(drive, allowRegularFiles, access);
    struct stat st {};
    // Only a refusal for lack of rights on a block device goes on to the broker; other errors,
    // such as EBUSY, return unchanged.
    if (opened.Device || (opened.Error != EACCES && opened.Error != EPERM) || ::stat(drive.c_str(), &st) != 0 ||
        !S_ISBLK(st.st_mode))
      return opened;
    if (!broker) {
      opened.Message = NoAccessMessage(drive, nullptr);
      return opened;
    }
    const tqBrokerResult result = broker->OpenDevice(drive, access == TDeviceAccess::ReadWrite);
    // The descriptor passes to the adopted device, which closes it; a failed adoption closes it
    // too.
    if (result.Outcome == TBrokerOutcome::Opened) return AdoptLinuxBlockDevice(drive, result.Descriptor);
    opened.Message = NoAccessMessage(drive, &result);
    return opened;
  };
  return system;
}

namespace {
// Null from compile time on, so a source installed by another file's static initialiser is not
// overwritten.
tqLinuxPaths (*g_pathsSource)() = nullptr;
}  // namespace

tqLinuxPaths MachinePaths() { return g_pathsSource ? g_pathsSource() : tqLinuxPaths(); }

void SetMachinePathsSource(tqLinuxPaths (*source)()) { g_pathsSource = source; }

// Tells the state at this moment only, as its own hold is released at once. A failure other than
// EBUSY, such as missing rights, gives false and does not show that the device is free.
bool DeviceHeldExclusively(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  ::close(fd);
  return false;
}

}  // namespace vel
