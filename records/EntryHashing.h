#pragma once
// Digests of many files of an image at once: the data read through the reader in
// the order it lies in the image (one pass, no seeking back and forth), the
// digests computed on worker threads, so that hashing runs at the disk's speed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/Digests.h"

namespace vel {

class velDiskImage;
class velDiskImageFile;

struct TEntryDigests {
  std::vector<std::string> Hex;  // in the order of the kinds; empty for an entry with no data to hash
  bool Complete = true;          // false: the data could not all be read, Hex covers what was read
};

// Digests of each entry's data as extraction reads it (folders and links get
// none). progress, when given, is called after each file with the bytes read so
// far and may return true to stop: the entries not yet reached then stay without
// digests and Complete false. workers 0 takes one per core, less one for reading.
std::vector<TEntryDigests> HashEntries(velDiskImage& image, const std::vector<velDiskImageFile*>& entries,
                                       const std::vector<DigestKind>& kinds,
                                       const std::function<bool(std::int64_t bytes)>& progress = {},
                                       unsigned workers = 0);

}  // namespace vel
