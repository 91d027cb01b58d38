/*
 * Lists whole block devices, describes them as drives and reports their changes. Two databases,
 * one using libudev and one reading sysfs and udev's data files, fill the same record of
 * attributes and properties. DescribeDrive works from that record alone, dropping virtual devices
 * and deriving size, type, bus and names, so it does not matter which database supplied it. The
 * monitor is separate and passes on udev's events for whole disks.
 */
#include "drives/linux/UdevDrives.h"

#include <libudev.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drives/linux/LinuxDrives.h"

namespace vel {
namespace fs = std::filesystem;

// Each entry serves both as the path below the device's folder and as the key in the record's
// Attributes, so DescribeDrive must look values up by exactly these strings.
const char* const kDriveAttributes[7] = {
    "size", "removable", "queue/logical_block_size", "device/vendor", "device/model", "device/name", "device/type"};

namespace {

constexpr std::int64_t kSysfsSectorBytes = 512;  // sysfs "size" counts 512-byte units
// Block devices made by the kernel out of other devices or memory: device mapper,
// software RAID, ZFS volumes, loop, RAM and compressed RAM disks.
constexpr std::array<const char*, 6> kVirtualPrefixes = {"dm-", "md", "zd", "loop", "ram", "zram"};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// sysfs values usually end in a newline and SCSI names are padded with blanks; text of nothing but
// these becomes empty.
std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// udev's *_ENC properties keep the device's own text with "\x20" for a blank and
// other unsafe bytes escaped the same way.
std::string DecodeUdev(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "My\x20Disk" becomes "My Disk". An escape that is cut short or has other characters than hex
    // digits is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit((unsigned char)text[i + 2]) &&
        std::isxdigit((unsigned char)text[i + 3])) {
      out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      // Together with the loop's own step this passes the four characters of the escape.
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Value(const std::map<std::string, std::string>& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// stoll stops at the first character that is no digit, so "2048\n" gives 2048. A missing, empty,
// non-numeric or overflowing value gives 0.
std::int64_t Number(const std::map<std::string, std::string>& map, const std::string& key) {
  try {
    return std::stoll(Value(map, key));
  } catch (const std::exception&) {
    return 0;
  }
}

// The device's own text: udev's encoded copy, else its plain one ("_" for blanks),
// else the kernel's attribute.
std::string Text(const tqBlockDeviceRecord& r, const std::string& property, const char* attribute) {
  std::string text = DecodeUdev(Value(r.Properties, property + "_ENC"));
  // Tested after trimming, since an encoded name can decode to nothing but blanks and the next
  // source should then be tried.
  if (Trim(text).empty()) {
    text = Value(r.Properties, property);
    std::replace(text.begin(), text.end(), '_', ' ');
  }
  if (Trim(text).empty()) text = Value(r.Attributes, attribute);
  return Trim(text);
}

// The first match wins, so the order matters. An empty result means that no rule recognised the
// bus.
std::string BusOf(const tqBlockDeviceRecord& r) {
  const std::string bus = Value(r.Properties, "ID_BUS");
  const std::string idPath = Value(r.Properties, "ID_PATH");
  // Comes first because a disk in a USB enclosure can carry another ID_BUS, such as "ata", while
  // its path still shows the USB connection.
  if (bus == "usb" || Contains(idPath, "-usb-") || Contains(r.SysPath, "/usb")) return "USB";
  if (bus == "nvme" || StartsWith(r.Name, "nvme")) return "NVMe";
  if (StartsWith(r.Name, "mmcblk") || Contains(r.SysPath, "/mmc_host/")) return "MMC";
  // Stands before the SCSI test so that a disk on a virtio SCSI controller is named Virtio.
  if (StartsWith(r.Name, "vd") || Contains(r.SysPath, "/virtio")) return "Virtio";
  if (bus == "ata") return Value(r.Properties, "ID_ATA_SATA") == "1" ? "SATA" : "ATA";
  if (Contains(r.SysPath, "/ata")) return "SATA";  // without udev: libata drives today are SATA
  if (bus == "scsi") return "SCSI";
  return {};
}

// Reads Type, Name, Removable and Size, which must be filled in before the call.
std::string GroupOf(const tqDriveInfo& d) {
  if (d.Type == TDriveType::CdRom) return "CD-ROM";
  if (d.Type == TDriveType::Fixed) return "Hard Disk";
  return IsFloppyDrive(d.Name, d.Removable, d.Size) ? "Floppy" : "Removable";
}

// A file that cannot be opened gives empty text, the same as an empty file.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class tqSysfsDatabase : public tqDeviceDatabase {
public:
  tqSysfsDatabase(std::string sysRoot, std::string udevData)
      : m_sysRoot(std::move(sysRoot)), m_udevData(std::move(udevData)) {}
  std::vector<tqBlockDeviceRecord> Disks() override {
    std::vector<tqBlockDeviceRecord> disks;
    std::error_code ec;
    // With the error code overload, a missing block folder yields an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::path(m_sysRoot) / "block", ec)) {
      tqBlockDeviceRecord r;
      r.Name = entry.path().filename().string();
      std::error_code ec2;
      // Entries in /sys/block are links. The resolved path holds the parts such as "/usb" and
      // "/devices/virtual/" that BusOf and DescribeDrive search for; if resolving fails, the
      // link's own path is kept.
      const fs::path real = fs::canonical(entry.path(), ec2);
      r.SysPath = (ec2 ? entry.path() : real).string();
      for (const char* attribute : kDriveAttributes) {
        std::error_code ec3;
        if (fs::exists(entry.path() / attribute, ec3)) r.Attributes[attribute] = ReadText(entry.path() / attribute);
      }
      // "dev" holds the device number: "8:16" leads to udev's file "b8:16".
      const std::string number = Trim(ReadText(entry.path() / "dev"));
      std::ifstream data(fs::path(m_udevData) / ("b" + number));
      for (std::string line; !number.empty() && std::getline(data, line);) {
        const auto equals = line.find('=');
        // Only the first "=" separates, so a value may contain more of them. In "E:ID_BUS=usb" it
        // is at index 8, and the key is the 6 characters from index 2.
        if (StartsWith(line, "E:") && equals != std::string::npos)
          r.Properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
      }
      disks.push_back(std::move(r));
    }
    return disks;
  }

private:
  std::string m_sysRoot, m_udevData;
};

class tqLibudevDatabase : public tqDeviceDatabase {
public:
  // Takes over the caller's reference to the context and drops it in the destructor.
  explicit tqLibudevDatabase(udev* context) : m_udev(context) {}
  ~tqLibudevDatabase() override { udev_unref(m_udev); }
  std::vector<tqBlockDeviceRecord> Disks() override {
    std::vector<tqBlockDeviceRecord> disks;
    udev_enumerate* list = udev_enumerate_new(m_udev);
    if (!list) return disks;
    udev_enumerate_add_match_subsystem(list, "block");
    // Partitions have the DEVTYPE "partition" and are left out by this.
    udev_enumerate_add_match_property(list, "DEVTYPE", "disk");
    udev_enumerate_scan_devices(list);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
      udev_device* device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
      // A disk can be unplugged between the scan and this call; it is then skipped.
      if (!device) continue;
      tqBlockDeviceRecord r;
      // The strings libudev returns belong to device, so the record copies them before device is
      // released.
      r.Name = udev_device_get_sysname(device);
      r.SysPath = udev_device_get_syspath(device);
      for (const char* attribute : kDriveAttributes)
        if (const char* value = udev_device_get_sysattr_value(device, attribute)) r.Attributes[attribute] = value;
      udev_list_entry* property = nullptr;
      udev_list_entry_foreach(property, udev_device_get_properties_list_entry(device)) {
        const char* value = udev_list_entry_get_value(property);
        r.Properties[udev_list_entry_get_name(property)] = value ? value : "";
      }
      udev_device_unref(device);
      disks.push_back(std::move(r));
    }
    udev_enumerate_unref(list);
    return disks;
  }

private:
  udev* m_udev;
};

// Owns both the monitor and its context, and releases the monitor first.
class tqUdevMonitor : public tqDriveMonitor {
public:
  tqUdevMonitor(udev* context, udev_monitor* monitor) : m_udev(context), m_monitor(monitor) {}
  ~tqUdevMonitor() override {
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
  }
  // For waiting until events arrive; it belongs to the monitor and must not be closed by the
  // caller.
  int Descriptor() const override { return udev_monitor_get_fd(m_monitor); }
  std::vector<tqDriveEvent> ReadEvents() override {
    std::vector<tqDriveEvent> events;
    // The socket does not block: receiving ends when nothing more waits.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
      const char* action = udev_device_get_action(device);
      events.push_back({action ? action : "", udev_device_get_sysname(device)});
      udev_device_unref(device);
    }
    return events;
  }

private:
  udev* m_udev;
  udev_monitor* m_monitor;
};

}  // namespace

std::unique_ptr<tqDriveMonitor> UdevDriveMonitor() {
  udev* context = udev_new();
  if (!context) return nullptr;
  // Events as udev sends them once its rules have run, so the properties are known.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  // The filter is set before receiving starts, so events of other subsystems and of partitions are
  // not queued. Each failure releases what was created so far.
  if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<tqUdevMonitor>(context, monitor);
}

std::unique_ptr<tqDeviceDatabase> UdevDatabase() {
  udev* context = udev_new();
  if (!context) return nullptr;
  return std::make_unique<tqLibudevDatabase>(context);
}

std::unique_ptr<tqDeviceDatabase> SysfsDatabase(const tqLinuxPaths& paths) {
  return std::make_unique<tqSysfsDatabase>(paths.SysRoot, paths.UdevData);
}

std::optional<tqDriveInfo> DescribeDrive(const tqBlockDeviceRecord& r, const std::string& devRoot) {
  // Either test is enough: the resolved path finds virtual devices of any name, and the prefixes
  // still work when the path could not be resolved.
  if (Contains(r.SysPath, "/devices/virtual/") || std::any_of(kVirtualPrefixes.begin(), kVirtualPrefixes.end(),
                                                              [&](const char* p) { return StartsWith(r.Name, p); }))
    return std::nullopt;
  tqDriveInfo d;
  d.Name = r.Name;
  d.Device = devRoot + "/" + r.Name;
  // An SD card can be taken out even where its slot tells the kernel otherwise
  // (built-in eMMC storage says "MMC").
  d.Removable = Number(r.Attributes, "removable") == 1 ||
                (StartsWith(r.Name, "mmcblk") && Trim(Value(r.Attributes, "device/type")) == "SD");
  // Uses Removable, so the memory card rule above has to run first.
  d.Type = DriveTypeOf(d.Name, d.Removable);
  // The unit stays 512 bytes whatever the drive's sector size: a size of 8388608 is 4294967296
  // bytes, which makes 1048576 sectors of 4096 bytes.
  d.Size = Number(r.Attributes, "size") * kSysfsSectorBytes;
  d.SectorSize = std::int32_t(Number(r.Attributes, "queue/logical_block_size"));
  // A missing or unreadable sector size arrives as 0 and would otherwise be the divisor on the
  // next line.
  if (d.SectorSize <= 0) d.SectorSize = std::int32_t(kSysfsSectorBytes);
  d.SectorCount = d.Size / d.SectorSize;
  // A drive without a medium reports size 0 and is listed as not ready.
  d.Ready = d.Size > 0;
  d.Group = GroupOf(d);
  d.Bus = BusOf(r);
  d.Vendor = Text(r, "ID_VENDOR", "device/vendor");
  // libata's stand-in and virtio's PCI vendor number name no maker.
  if (d.Vendor == "ATA" || StartsWith(d.Vendor, "0x")) d.Vendor.clear();
  d.Model = Text(r, "ID_MODEL", "device/model");
  if (d.Model.empty()) d.Model = Trim(Value(r.Attributes, "device/name"));  // a memory card's product name
  return d;
}

}  // namespace vel
