#pragma once
// Writing the disk a container holds as a plain image: every byte of the disk in
// order, zero runs left as holes of a sparse file, unreadable ranges written as
// zeros and reported with their reason.
#include <cstdint>
#include <functional>
#include <string>

#include "image/ByteSource.h"

namespace vel {

struct ExportResult {
  std::int64_t Written = 0;     // bytes of the disk, holes included
  std::int64_t DataBytes = 0;   // bytes written as data (not left as holes)
  std::int64_t Unreadable = 0;  // bytes that could not be read, written as zeros
  int WriteError = 0;           // errno of a failed write, 0 when none
  bool Cancelled = false;
  std::string Md5;  // of the whole disk as written, when asked for
};

struct ExportEvents {
  // Called after each piece; returning false stops the export (Cancelled).
  std::function<bool(std::int64_t done, std::int64_t total)> Progress;
  // An unreadable range and its reason, ranges next to each other with the same reason merged.
  std::function<void(std::int64_t offset, std::int64_t size, const std::string& reason)> Unreadable;
  bool Md5 = false;  // compute the MD5 of the disk on the way
};

// Copies the disk into fd (a new, empty regular file) from its start and sets
// its size to the disk's; stops at the first failed write.
ExportResult ExportDisk(velByteSource& disk, int fd, const ExportEvents& events);

}  // namespace vel
