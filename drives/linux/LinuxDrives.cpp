/*
 * Answers questions about a Linux machine's drives from sysfs, the mount table and device nodes.
 * EnumerateDrives turns the sysfs block folder into drive records, while LinuxDriveSystem supplies
 * the callbacks that classify and open a single drive. The mount and path checks both reduce their
 * question to two device numbers and let DeviceContains compare them, which walks sysfs from the
 * partition or stacked device down to the disk. The roots come in through tqLinuxPaths, so a
 * caller can point these lookups at another tree.
 */
#include "drives/linux/LinuxDrives.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drives/linux/LinuxBlockDevice.h"

namespace vel {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kSysfsSectorBytes = 512;  // sysfs "size" counts 512-byte units
constexpr std::array<std::int64_t, 7> kFloppyBytes = {368640, 737280, 1228800, 1474560, 1720320, 2949120, 1261568};
constexpr std::array<const char*, 3> kHiddenPrefixes = {"loop", "ram", "zram"};

// A missing or unreadable attribute counts as 0, which callers take as not removable, no medium or
// no sector size given.
std::int64_t ReadNumber(const fs::path& file) {
  std::ifstream in(file);
  std::int64_t value = 0;
  return (in >> value) ? value : 0;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

TDriveType TypeOf(const std::string& name, bool removable) {
  // Tested before the removable flag, since optical drives usually set that flag too and would
  // otherwise end up as Removable.
  if (StartsWith(name, "sr")) return TDriveType::CdRom;
  if (StartsWith(name, "fd") || removable) return TDriveType::Removable;
  return TDriveType::Fixed;
}

std::string GroupOf(const tqDriveInfo& d, std::int64_t bytes) {
  if (d.Type == TDriveType::CdRom) return "CD-ROM";
  if (d.Type == TDriveType::Fixed) return "Hard Disk";
  return IsFloppyDrive(d.Name, d.Removable, bytes) ? "Floppy" : "Removable";
}

// Resolves the major:minor link to the device's real folder. Canonical paths matter because
// DirContains compares folders by path.
std::optional<fs::path> SysfsDir(std::uint64_t device, const std::string& sysRoot) {
  std::error_code ec;
  const fs::path link =
      fs::path(sysRoot) / "dev" / "block" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  fs::path dir = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  return dir;
}

// Climbs from part towards disk. For a mapped volume built on sda2, the slaves entry resolves to
// the folder of sda2, whose parent is the folder of sda, so the volume belongs to sda. A device
// without a slaves folder simply ends its branch.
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
    // i + 1 is at most the field's size, so substr cannot throw; a backslash too near the end
    // yields fewer than three digits and is copied as it is.
    const std::string octal = field.substr(i + 1, 3);
    if (field[i] == '\\' && octal.size() == 3 && octal.find_first_not_of("01234567") == std::string::npos) {
      out += char(std::stoi(octal, nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Compares the files themselves, so a symbolic link to a device node matches the node. A path that
// cannot be examined counts as different.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

// Judges by identity alone, without trying a device: effective root, or the "disk" group as
// effective or supplementary group.
bool UserCanOpenDrives() {
  if (::geteuid() == 0) return true;
  const struct group* disk = ::getgrnam("disk");
  if (!disk) return false;
  if (::getegid() == disk->gr_gid) return true;
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  // getgroups returns -1 on failure; max turns that into an empty range, and the answer is false.
  return std::find(groups, groups + std::max(n, 0), disk->gr_gid) != groups + std::max(n, 0);
}

bool IsFloppyDrive(const std::string& name, bool removable, std::int64_t bytes) {
  if (StartsWith(name, "fd")) return true;
  // Size alone is not enough: a fixed disk of a floppy's capacity is not a floppy.
  return removable && std::find(kFloppyBytes.begin(), kFloppyBytes.end(), bytes) != kFloppyBytes.end();
}

std::vector<tqDriveInfo> EnumerateDrives(const tqLinuxPaths& paths) {
  std::vector<tqDriveInfo> drives;
  std::error_code ec;
  // With the error code given, a missing block folder yields an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(fs::path(paths.SysRoot) / "block", ec)) {
    tqDriveInfo d;
    d.Name = entry.path().filename().string();
    if (std::any_of(kHiddenPrefixes.begin(), kHiddenPrefixes.end(),
                    [&](const char* p) { return StartsWith(d.Name, p); }))
      continue;
    const fs::path dir = entry.path();
    d.Device = paths.DevRoot + "/" + d.Name;
    d.Removable = ReadNumber(dir / "removable") == 1;
    d.Type = TypeOf(d.Name, d.Removable);
    const std::int64_t bytes = ReadNumber(dir / "size") * kSysfsSectorBytes;
    d.SectorSize = std::int32_t(ReadNumber(dir / "queue" / "logical_block_size"));
    if (d.SectorSize <= 0) d.SectorSize = std::int32_t(kSysfsSectorBytes);
    // The size is converted through bytes, since sysfs units and the drive's sectors can differ:
    // 8192 units are 4194304 bytes, or 1024 sectors of 4096.
    d.SectorCount = bytes / d.SectorSize;
    d.Ready = bytes > 0;
    d.Group = GroupOf(d, bytes);
    drives.push_back(std::move(d));
  }
  std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return drives;
}

bool DeviceContains(std::uint64_t disk, std::uint64_t part, const std::string& sysRoot) {
  if (disk == part) return true;
  const auto diskDir = SysfsDir(disk, sysRoot);
  const auto partDir = SysfsDir(part, sysRoot);
  return diskDir && partDir && DirContains(*diskDir, *partDir, 0);
}

// Returns the first match in mount table order, even when the device is mounted in several places.
std::optional<std::string> FindMountOf(const std::string& device, const tqLinuxPaths& paths) {
  std::ifstream mounts(paths.Mounts);
  const auto deviceNumber = DeviceNumber(device);
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, target;
    // The split at blanks comes before Unescape, so an escaped space inside a path does not break
    // the field.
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

bool PathLivesOnDevice(const std::string& path, const std::string& device, const tqLinuxPaths& paths) {
  if (SameFile(path, device)) return true;
  fs::path probe = fs::absolute(path);
  struct stat st {};
  // Climbs to the nearest existing folder, since a file not yet created will land on that folder's
  // file system. The root is its own parent, which ends the loop.
  while (::stat(probe.c_str(), &st) != 0) {
    if (probe == probe.parent_path()) return false;
    probe = probe.parent_path();
  }
  const auto deviceNumber = DeviceNumber(device);
  // st_dev is the number of the device holding the file system, not of the file itself.
  return deviceNumber && DeviceContains(*deviceNumber, st.st_dev, paths.SysRoot);
}

tqDriveSystem LinuxDriveSystem(const tqLinuxPaths& paths, bool allowRegularFiles) {
  tqDriveSystem system;
  system.PlatformClass = pcNT;
  // The paths are captured by value because the callbacks outlive this call. Callbacks not set
  // here stay empty, and calling an empty std::function throws.
  system.DriveType = [paths, allowRegularFiles](const std::string& drive) {
    struct stat st {};
    if (::stat(drive.c_str(), &st) != 0) return TDriveType::Unknown;
    if (S_ISREG(st.st_mode)) return allowRegularFiles ? TDriveType::Fixed : TDriveType::Unknown;
    if (!S_ISBLK(st.st_mode)) return TDriveType::Unknown;
    auto dir = SysfsDir(st.st_rdev, paths.SysRoot);
    // A block device that sysfs does not list is treated as fixed.
    if (!dir) return TDriveType::Fixed;
    // The removable attribute and the name that TypeOf needs belong to the whole disk's folder,
    // the parent of the partition's.
    if (fs::exists(*dir / "partition")) dir = dir->parent_path();  // a partition is of its disk's type
    return TypeOf(dir->filename().string(), ReadNumber(*dir / "removable") == 1);
  };
  system.OpenDevice = [allowRegularFiles](const std::string& drive, TDeviceAccess access) {
    return OpenLinuxBlockDevice(drive, allowRegularFiles, access);
  };
  return system;
}

tqLinuxPaths LinuxPathsFromEnvironment() {
  tqLinuxPaths paths;
  // An unset variable keeps the default path; one that is set replaces it, even when empty.
  if (const char* v = std::getenv("VELLICOR_SYSFS_ROOT")) paths.SysRoot = v;
  if (const char* v = std::getenv("VELLICOR_DEV_ROOT")) paths.DevRoot = v;
  if (const char* v = std::getenv("VELLICOR_MOUNTS")) paths.Mounts = v;
  return paths;
}

bool DeviceHeldExclusively(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  // On a block device, O_EXCL without O_CREAT makes open fail with EBUSY while the device is in
  // use.
  const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  // Other failures, such as missing permission, say nothing about a holder and give false.
  if (fd < 0) return errno == EBUSY;
  ::close(fd);
  // The probe's own hold ended with the close, so the answer describes only that moment.
  return false;
}

}  // namespace vel
