#pragma once
// exFAT test volumes: mkfs.exfat makes them, exfat-fuse on a loop device fills them
// (as root, where /dev/fuse and loop devices exist), and helpers find and patch
// their on-disk entries.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exfat/vel_DiskImageExfat.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageHelpers.h"

namespace vel::test {

// The tool's path: PATH first, then the sbin folders a user's PATH often lacks;
// "" when it is nowhere.
std::string FindTool(const std::string& name);
// Why volumes cannot be made here ("" when mkfs.exfat is there).
std::string MkfsUnavailableReason();
// Why volumes cannot be filled through exfat-fuse here ("" when they can).
std::string FuseUnavailableReason();

// A new sparse file of size bytes formatted by mkfs.exfat with the label and options.
bool MakeExfat(const std::string& image, std::int64_t size, const std::string& label, const std::string& options = "");

// The image on a loop device, mounted by exfat-fuse in a folder of its own, the
// daemon running in timeZone (exFAT stores local times with their UTC offset).
// Unmounted and detached by Close or the destructor, also when a test fails.
class FuseVolume {
public:
  FuseVolume(const std::string& image, const std::string& timeZone = "UTC");
  ~FuseVolume();
  FuseVolume(const FuseVolume&) = delete;
  FuseVolume& operator=(const FuseVolume&) = delete;
  bool Mounted() const { return m_mounted; }
  // Why the volume is not mounted.
  const std::string& Problem() const { return m_problem; }
  std::string operator/(const std::string& name) const { return m_dir.Path() + "/" + name; }
  const std::string& Path() const { return m_dir.Path(); }
  // Runs a shell command with the mount folder as its working folder.
  bool Shell(const std::string& command) const;
  void Close();

private:
  TempDir m_dir;
  std::string m_device;
  bool m_mounted = false;
  std::string m_problem;
};

// Opens an image the way the program does; null when it is not an exFAT image.
std::unique_ptr<velDiskImageExfat> OpenExfat(const std::string& image);

// Where a volume's structures lie, read from its main boot sector.
struct ExfatPlaces {
  std::int64_t SectorSize = 0;
  std::int64_t ClusterSize = 0;
  std::int64_t FatOffset = 0;   // bytes
  std::int64_t HeapOffset = 0;  // bytes
  std::uint32_t RootCluster = 0;
  std::int64_t ClusterOffset(std::uint32_t cluster) const { return HeapOffset + (cluster - 2) * ClusterSize; }
  std::int64_t FatEntryOffset(std::uint32_t cluster) const { return FatOffset + 4 * std::int64_t(cluster); }
};
ExfatPlaces ReadPlaces(const std::string& image);
// The file offset of the first entry of the given type in the root folder's first
// cluster, or of the file entry set whose name is name; -1 when there is none.
std::int64_t FindRootEntry(const std::string& image, std::uint8_t type);
std::int64_t FindFileSet(const std::string& image, std::int64_t folderOffset, const std::string& name);
// Recomputes the set checksum of the entry set at offset.
void FixSetChecksum(const std::string& image, std::int64_t setOffset);
// Recomputes the main boot region's checksum sector after a patch of it.
void FixBootChecksum(const std::string& image);

void PutLE32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
std::vector<std::uint8_t> LE32Bytes(std::uint32_t value);
std::vector<std::uint8_t> LE64Bytes(std::uint64_t value);

}  // namespace vel::test
