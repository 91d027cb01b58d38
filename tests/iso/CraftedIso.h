#pragma once
// Hand-made CD images for damage that no writer produces: a primary volume
// descriptor, a terminator and directory records placed block by block.
#include <cstdint>
#include <string>
#include <vector>

namespace vel::test {

class CraftedIso {
public:
  // An image of blocks 2048-byte blocks; the primary descriptor at 16 says so.
  explicit CraftedIso(std::uint32_t blocks);

  void SetRoot(std::uint32_t extent, std::uint32_t size);
  // Appends a directory record to block; returns its offset in the image. systemUse
  // goes after the identifier (and its padding byte).
  std::size_t AddRecord(std::uint32_t block, const std::string& id, std::uint32_t extent, std::uint32_t size,
                        bool folder, const std::vector<std::uint8_t>& systemUse = {});
  // The "." and ".." records of a folder at block (the first carries SP and RR
  // when rockRidge is set).
  void AddDots(std::uint32_t block, std::uint32_t size, std::uint32_t parent, bool rockRidge = false);
  void Put(std::size_t offset, const std::vector<std::uint8_t>& bytes);
  // Writes the image; a size beyond the blocks (a sparse tail) when fileSize is given.
  void Write(const std::string& path, std::int64_t fileSize = 0) const;

  std::vector<std::uint8_t> Bytes;

private:
  std::vector<std::size_t> m_used;  // bytes used in each block by records
};

// A Rock Ridge NM entry holding name (at most 250 bytes), with flags.
std::vector<std::uint8_t> NmEntry(const std::string& name, std::uint8_t flags = 0);

}  // namespace vel::test
