#pragma once
// ext2/3/4 test volumes: mke2fs -d makes them from a source tree at test time, and
// helpers compare what the reader lists and extracts with that tree and patch
// the volume's on-disk records.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ext/vel_DiskImageExt.h"
#include "tests/support/Fixtures.h"

namespace vel::test {

// Why volumes cannot be made here ("" when mke2fs is there).
std::string MkfsUnavailableReason();
// A new file of size bytes formatted by mke2fs with options, filled from source
// (none when empty), with the file system's own times fixed.
bool MakeExt(const std::string& image, const std::string& size, const std::string& options,
             const std::string& source = "");

// A host file of size bytes of a pattern that differs from file to file.
void MakeFile(const std::string& path, std::size_t size, unsigned seed);
// Sets a path's access and modification time (not following a link).
void SetTime(const std::string& path, std::int64_t seconds, long nanoseconds);

// What a tree holds at each "/"-separated path below its root.
struct HostEntry {
  char kind = '-';  // 'd' folder, 'l' link, 'p' FIFO, '-' file
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  unsigned mode = 0;   // permission bits
  std::string target;  // a link's
};
std::map<std::string, HostEntry> HostTree(const std::string& root);

// Opens an image the way the program does; null when it is not an ext image.
std::unique_ptr<velDiskImageExt> OpenExt(const std::string& image, int partition = 0);
std::vector<std::uint8_t> ExtractBytes(velDiskImage& image, velDiskImageFile& entry, bool* ok = nullptr);
// path is "/"-separated.
velDiskImageFile* FindPath(velDiskImage& image, const std::string& path);

// The byte offset of inode number's record, as the image's descriptors give it.
std::int64_t InodeRecordOffset(const std::string& image, std::uint32_t number);
// debugfs's answer to one request on the image.
std::string Debugfs(const std::string& image, const std::string& request);
// The inode number of a path, by debugfs.
std::uint32_t InodeOfPath(const std::string& image, const std::string& path);
// e2fsck -fn's report and exit code.
std::string Fsck(const std::string& image, int* code);

}  // namespace vel::test
