#pragma once
// zisofs: file data stored compressed block by block, named by a Rock Ridge "ZF"
// entry with algorithm "pz". The stored file holds a header, a table of block
// pointers and one zlib stream per block.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vel {

namespace zf {
// The stored file's header.
constexpr std::uint8_t Magic[8] = {0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};
constexpr std::size_t SizeAt = 8;          // 4 LE: uncompressed size
constexpr std::size_t HeaderWordsAt = 12;  // 1: header size in 4-byte words
constexpr std::size_t BlockLogAt = 13;     // 1: log2 of the block size, 15 to 17
constexpr std::size_t HeaderBytes = 16;
constexpr std::uint8_t MinBlockLog = 15, MaxBlockLog = 17;
}  // namespace zf

// Reads n bytes at offset of the stored file into out; returns the bytes read.
using StoredReader = std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t n)>;
// Takes inflated bytes; false stops the work.
using InflatedWriter = std::function<bool(const std::uint8_t* data, std::size_t n)>;

// Where each compressed block of a stored file lies: block i inflates to bytes
// [i × BlockBytes, (i + 1) × BlockBytes) of the file and is stored at bytes
// [Pointers[i], Pointers[i + 1]) of the stored file.
struct ZisofsTable {
  std::uint64_t BlockBytes = 0;
  std::vector<std::uint32_t> Pointers;  // blocks + 1 offsets, as stored: unchecked
};
// Reads the header and the pointer table; false when they cannot be used.
bool ReadZisofsTable(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read, ZisofsTable& table);

enum class ZisofsResult : std::uint8_t { Done, Damaged, Stopped };

// Checks the header and the block pointer table of a stored file against its
// stored size and the uncompressed size the ZF entry gives. Damaged when they
// cannot be used; reads no block data.
ZisofsResult CheckZisofs(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read);

// Writes exactly size inflated bytes. A header or pointer table that CheckZisofs
// refuses gives Damaged before anything is written. A block that does not inflate
// or inflates to more than the block size comes out as zeros and makes the result
// Damaged; a block of zero length is a block of zeros.
ZisofsResult InflateZisofs(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read,
                           const InflatedWriter& write);

}  // namespace vel
