#pragma once
// NTFS test volumes: mkntfs makes them, ntfscp adds files without mounting, and
// ntfs-3g mounted on a folder fills them with what needs a mount (as root, where
// /dev/fuse exists); helpers find records and patch them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ntfs/vel_DiskImageNtfs.h"
#include "tests/support/Fixtures.h"

namespace vel::test {

// Why volumes cannot be made here ("" when mkntfs and ntfscp are there).
std::string NtfsToolsUnavailableReason();
// Why volumes cannot be filled through ntfs-3g here ("" when they can).
std::string NtfsMountUnavailableReason();

// A new sparse file of size bytes formatted by mkntfs (quick, forced) with the
// label and further options ("-c 512").
bool MakeNtfs(const std::string& image, std::int64_t size, const std::string& label = "",
              const std::string& options = "");
// Copies a host file into the unmounted volume at target ("/name").
bool NtfsCopy(const std::string& image, const std::string& source, const std::string& target);

// The image mounted by ntfs-3g in a folder of its own, named streams as user.*
// extended attributes; unmounted by Close or the destructor.
class NtfsMount {
public:
  explicit NtfsMount(const std::string& image, const std::string& options = "");
  ~NtfsMount();
  NtfsMount(const NtfsMount&) = delete;
  NtfsMount& operator=(const NtfsMount&) = delete;
  bool Mounted() const { return m_mounted; }
  const std::string& Problem() const { return m_problem; }
  const std::string& Path() const { return m_dir.Path(); }
  std::string operator/(const std::string& name) const { return m_dir.Path() + "/" + name; }
  // Runs a shell command with the mount folder as its working folder.
  bool Shell(const std::string& command) const;
  void Close();

private:
  TempDir m_dir;
  bool m_mounted = false;
  int m_pid = 0;
  std::string m_problem;
};

// Opens an image the way the program does; null when it is not NTFS.
std::unique_ptr<velDiskImageNtfs> OpenNtfs(const std::string& image, int partition = 0);
std::vector<std::uint8_t> ExtractBytes(velDiskImage& image, velDiskImageFile& entry, bool* ok = nullptr);
// path is "/"-separated.
velDiskImageFile* FindPath(velDiskImage& image, const std::string& path);
// The names of a folder's children, sorted.
std::vector<std::string> ChildNames(const velDiskImageFile& folder, bool shortNames = false);

// The file offset of MFT record number (through the MFT's runs of the opened image).
std::int64_t RecordOffset(velDiskImageNtfs& image, std::uint64_t record);
// The record number of the entry at path, or -1.
std::int64_t RecordOf(velDiskImageNtfs& image, const std::string& path);
// The offset inside its record of the first attribute of the type, or -1.
std::int64_t AttributeOffset(velDiskImageNtfs& image, std::uint64_t record, std::uint32_t type);

std::vector<std::uint8_t> ReadAt(const std::string& file, std::int64_t offset, std::size_t size);

}  // namespace vel::test
