#pragma once
// The block map of an image (the .bmap XML format that flashing tools share):
// which blocks of the image hold data, each range with its SHA-256, and the
// file's own checksum. A write with a map writes and reads back only those
// blocks. Everything in the file is untrusted and checked before use.
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

struct tqBlockMap {
  struct Range {
    std::int64_t First = 0, Last = 0;  // blocks, inclusive
    std::string Checksum;              // SHA-256 of the range's bytes, lower-case hex; empty when not given
  };
  std::int64_t ImageSize = 0;
  std::int64_t BlockSize = 0;
  std::int64_t BlocksCount = 0;
  std::int64_t MappedBlocks = 0;
  std::vector<Range> Ranges;  // in order, apart, within BlocksCount
};

// Reads the map at path and checks it: its own checksum, its numbers, its
// ranges. False with error ("disk.img.bmap: its checksum does not match").
bool LoadBlockMap(const std::string& path, tqBlockMap& map, std::string& error);
// The map beside an image: IMAGE.bmap, or for a compressed IMAGE.gz (.xz, .zst,
// .bz2) IMAGE without the suffix and .bmap; empty when there is none.
std::string BlockMapBeside(const std::string& image);

}  // namespace vel
