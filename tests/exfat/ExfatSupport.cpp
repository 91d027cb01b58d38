/*
 * Prepares exFAT images for the tests by running the system's tools and by editing the bytes on
 * disk directly. A test first asks for an unavailability reason and skips if there is one, then
 * formats an image, fills it through a mounted FuseVolume and closes that before reading the
 * image. The patch helpers take their offsets from the main boot sector, which is read afresh on
 * each call, so they follow the image as it stands. After an entry set or the boot region is
 * patched, the matching checksum helper makes it consistent again, leaving just the intended
 * damage.
 */
#include "tests/exfat/ExfatSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "common/ByteReader.h"
#include "common/Text.h"
#include "image/FileFormats.h"

namespace vel::test {

using namespace exfat;

// Walks the colon-separated folders in order, so a tool on PATH wins over one in the sbin folders
// added at the end. An unset PATH counts as empty.
std::string FindTool(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::stringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (dir.empty()) continue;
    const std::string path = dir + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::string MkfsUnavailableReason() {
  return FindTool("mkfs.exfat").empty() ? "mkfs.exfat (exfatprogs) is not installed" : "";
}

// Returns the first requirement that is not met, so a skipped test names one cause at a time.
std::string FuseUnavailableReason() {
  if (std::string reason = MkfsUnavailableReason(); !reason.empty()) return reason;
  if (::geteuid() != 0) return "filling exFAT volumes needs root (loop devices and FUSE)";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
  if (FindTool("mount.exfat-fuse").empty()) return "mount.exfat-fuse (exfat-fuse) is not installed";
  if (FindTool("losetup").empty()) return "losetup is not installed";
  return {};
}

bool MakeExfat(const std::string& image, std::int64_t size, const std::string& label, const std::string& options) {
  // truncate() needs an existing file, so an empty one is written first.
  WriteBytes(image, {});
  if (::truncate(image.c_str(), size) != 0) return false;  // sparse: only what mkfs writes takes room
  // The options go in unquoted so that the shell splits "-c 4096" into two arguments; the label is
  // quoted because it may hold spaces.
  return Run(Quote(FindTool("mkfs.exfat")) + " " + options + (label.empty() ? "" : " -L " + Quote(label)) + " " +
             Quote(image));
}

// A failure at any step leaves m_problem filled and m_mounted false instead of throwing, so
// callers must check Mounted() before using the folder.
FuseVolume::FuseVolume(const std::string& image, const std::string& timeZone) {
  m_problem = FuseUnavailableReason();
  if (!m_problem.empty()) return;
  int code = -1;
  // losetup prints the device it chose followed by a newline, which must go before the name is
  // quoted into later commands.
  m_device = TrimEnd(Capture(Quote(FindTool("losetup")) + " --find --show " + Quote(image) + " 2>/dev/null", &code));
  if (code != 0 || m_device.empty()) {
    // With no device name kept, Close has nothing to detach.
    m_device.clear();
    m_problem = "no loop device could be set up";
    return;
  }
  Capture("TZ=" + Quote(timeZone) + " " + Quote(FindTool("mount.exfat-fuse")) + " " + Quote(m_device) + " " +
              Quote(m_dir.Path()) + " >/dev/null 2>&1",
          &code);
  // If mounting fails, m_device stays set so that Close still detaches the loop device.
  m_mounted = code == 0;
  if (!m_mounted) m_problem = "exfat-fuse could not mount the volume";
}

// The body runs before the members are destroyed, so the volume is unmounted before m_dir goes
// away.
FuseVolume::~FuseVolume() { Close(); }

// The && keeps the command from starting in the wrong folder if cd fails.
bool FuseVolume::Shell(const std::string& command) const { return Run("cd " + Quote(m_dir.Path()) + " && " + command); }

void FuseVolume::Close() {
  // Unmounting a FUSE block device waits for the daemon to write everything back.
  if (m_mounted) Capture("umount " + Quote(m_dir.Path()) + " 2>/dev/null");
  // Clearing the state makes a second call, such as the destructor's after an explicit Close, do
  // nothing.
  m_mounted = false;
  if (!m_device.empty()) Capture(Quote(FindTool("losetup")) + " -d " + Quote(m_device) + " 2>/dev/null");
  m_device.clear();
}

std::unique_ptr<velDiskImageExfat> OpenExfat(const std::string& image) { return OpenAs<velDiskImageExfat>(image); }

namespace {

// Gives fewer bytes than asked when the file ends early and none when it cannot be opened, so
// callers that need a full block check the size.
std::vector<std::uint8_t> ReadAt(const std::string& image, std::int64_t offset, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  FILE* f = std::fopen(image.c_str(), "rb");
  if (!f) return {};
  ::fseeko(f, offset, SEEK_SET);
  bytes.resize(std::fread(bytes.data(), 1, size, f));
  std::fclose(f);
  return bytes;
}

}  // namespace

// The boot sector stores sizes as powers of two and positions in sectors: shifts of 9 and 3 give
// 512-byte sectors and 4096-byte clusters. An image too short for a boot sector gives all zeros.
ExfatPlaces ReadPlaces(const std::string& image) {
  const std::vector<std::uint8_t> b = ReadAt(image, 0, boot::Size);
  ExfatPlaces p;
  if (b.size() < boot::Size) return p;
  p.SectorSize = std::int64_t(1) << b[boot::BytesPerSectorShift];
  p.ClusterSize = p.SectorSize << b[boot::SectorsPerClusterShift];
  p.FatOffset = LE32(b.data() + boot::FatOffset) * p.SectorSize;
  p.HeapOffset = LE32(b.data() + boot::ClusterHeapOffset) * p.SectorSize;
  p.RootCluster = LE32(b.data() + boot::RootCluster);
  return p;
}

std::int64_t FindRootEntry(const std::string& image, std::uint8_t type) {
  const ExfatPlaces p = ReadPlaces(image);
  const std::int64_t root = p.ClusterOffset(p.RootCluster);
  const std::vector<std::uint8_t> bytes = ReadAt(image, root, std::size_t(p.ClusterSize));
  // The offset returned is within the image, not the folder, so it can go straight to Patch.
  for (std::size_t at = 0; at + entry::Size <= bytes.size(); at += entry::Size)
    if (bytes[at] == type) return root + std::int64_t(at);
  return -1;
}

// Compares names exactly, case included, as UTF-16 units.
std::int64_t FindFileSet(const std::string& image, std::int64_t folderOffset, const std::string& fileName) {
  const ExfatPlaces p = ReadPlaces(image);
  const std::vector<std::uint8_t> bytes = ReadAt(image, folderOffset, std::size_t(p.ClusterSize));
  const std::u16string wanted = Utf8ToUtf16(fileName);
  // A set needs at least a file, a stream and one name entry; the bound keeps the stream entry
  // inside the buffer.
  for (std::size_t at = 0; at + 3 * entry::Size <= bytes.size(); at += entry::Size) {
    if (bytes[at] != entry::File) continue;
    const std::uint8_t* stream = bytes.data() + at + entry::Size;
    if (stream[stream::NameLength] != wanted.size()) continue;
    std::u16string found;
    // Name entries follow the stream entry, each holding up to UnitsPerEntry units: at 15, a
    // 20-unit name takes 15 from the first and 5 from the second. A set running past the cluster
    // leaves found short, so it does not match.
    for (std::size_t k = 0; found.size() < wanted.size(); ++k) {
      const std::uint8_t* part = stream + (k + 1) * entry::Size;
      if (part + entry::Size > bytes.data() + bytes.size()) break;
      for (std::size_t u = 0; u < name::UnitsPerEntry && found.size() < wanted.size(); ++u)
        found += char16_t(LE16(part + name::Units + 2 * u));
    }
    if (found == wanted) return folderOffset + std::int64_t(at);
  }
  return -1;
}

// setOffset must be that of an existing set. The first entry is read alone to learn the set's
// length: a secondary count of 2 means 3 entries to sum. A patched count is taken as it stands.
void FixSetChecksum(const std::string& image, std::int64_t setOffset) {
  const std::vector<std::uint8_t> first = ReadAt(image, setOffset, entry::Size);
  const std::size_t count = std::size_t(first[entry::SecondaryCount]) + 1;
  const std::vector<std::uint8_t> set = ReadAt(image, setOffset, count * entry::Size);
  const std::uint16_t sum = ExfatSetChecksum(set.data(), count);
  Patch(image, setOffset + std::int64_t(entry::SetChecksum), {std::uint8_t(sum), std::uint8_t(sum >> 8)});
}

// Sums the first 11 sectors and leaves the backup region alone. The sector size comes from the
// patched boot sector, so its shift must still be valid.
void FixBootChecksum(const std::string& image) {
  const ExfatPlaces p = ReadPlaces(image);
  const std::vector<std::uint8_t> region = ReadAt(image, 0, std::size_t(p.SectorSize) * 11);
  const std::uint32_t sum = ExfatBootChecksum(region.data(), std::size_t(p.SectorSize));
  std::vector<std::uint8_t> sector(std::size_t(p.SectorSize));
  // The checksum sector repeats the same 32-bit sum throughout, 128 times in 512 bytes.
  for (std::size_t i = 0; i < sector.size(); i += 4) PutLE32(sector, i, sum);
  Patch(image, boot::ChecksumSector * p.SectorSize, sector);
}

// Overwrites four bytes in place, lowest first, without growing the vector: at + 4 must not exceed
// its size.
void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

std::vector<std::uint8_t> LE32Bytes(std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  PutLE32(bytes, 0, value);
  return bytes;
}

// Lowest byte first: 5000 (0x1388) becomes 88 13 and six zero bytes.
std::vector<std::uint8_t> LE64Bytes(std::uint64_t value) {
  std::vector<std::uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[std::size_t(i)] = std::uint8_t(value >> (8 * i));
  return bytes;
}

}  // namespace vel::test
