// Android sparse images: a header, then chunks in disk order, each covering a
// number of blocks: raw (the blocks follow), fill (a 4-byte value repeated),
// don't care (a hole, read as zeros) and CRC (a checksum of all before it).
#include <algorithm>
#include <cstring>

#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

// File header, little-endian.
namespace s {
constexpr std::size_t Magic = 0;         // 4: 0xED26FF3A
constexpr std::size_t Major = 4;         // 2: 1
constexpr std::size_t HeaderSize = 8;    // 2: 28
constexpr std::size_t ChunkHeader = 10;  // 2: 12
constexpr std::size_t BlockSize = 12;    // 4: a multiple of 4
constexpr std::size_t TotalBlocks = 16;  // 4
constexpr std::size_t TotalChunks = 20;  // 4
constexpr std::size_t Bytes = 28;
}  // namespace s
// Chunk header: type (2), reserved (2), blocks covered (4), bytes with this header (4).
constexpr std::size_t kChunkBytes = 12;
constexpr std::uint32_t kMagic = 0xED26FF3AU;
constexpr std::uint16_t kRaw = 0xCAC1, kFill = 0xCAC2, kDontCare = 0xCAC3, kCrc = 0xCAC4;
// 2^48 bytes, 256 TiB.
constexpr std::int64_t kMaxVirtualSize = std::int64_t(1) << 48;

// A run of blocks treated alike. Load appends them without gaps from block 0, so FirstBlock rises
// strictly and ReadPart can search by it. Blocks is already cut to the disk's end and is never 0.
struct Chunk {
  std::int64_t FirstBlock;
  std::int64_t Blocks;
  std::uint16_t Type;
  std::int64_t DataAt;  // raw: where its blocks lie; fill: where its value lies
  std::uint32_t Fill = 0;
};

// Serves blocks of the expanded disk straight from the sparse file. Load must run once after
// construction to build the chunk table; reads then find their chunk there, and nothing is
// unpacked in advance.
class velSparseDisk final : public velBlockDisk {
public:
  velSparseDisk(std::shared_ptr<velByteSource> file, std::int64_t size, std::uint32_t blockSize)
      : velBlockDisk(size, blockSize), m_file(std::move(file)) {}

  std::string Format() const override { return "Android sparse image"; }
  TFacts Facts() const override {
    std::int64_t raw = 0;
    // Only raw chunks count as allocated; fill and don't-care chunks store no blocks.
    for (const Chunk& c : m_chunks) raw += c.Type == kRaw ? c.Blocks * UnitSize() : 0;
    return {TextFact("Container", "container_format", Format()), IntegerFact("Virtual size", "virtual_size", Size()),
            IntegerFact("Allocated size", "allocated_size", raw), IntegerFact("Block size", "block_size", UnitSize()),
            IntegerFact("Chunks", "chunks", m_chunks.size())};
  }

  // Walks the chunk headers from offset at and builds the table. Damage does not fail the open: it
  // is recorded as a problem, the walk stops, and the chunks found so far stay usable.
  void Load(std::int64_t at, std::uint32_t chunkHeader, std::uint64_t chunks, std::int64_t totalBlocks) {
    std::int64_t block = 0;
    const std::int64_t fileSize = m_file->Size();
    // Every chunk advances by at least its header, so the walk ends within the file.
    for (std::uint64_t n = 0; n < chunks && block < totalBlocks; ++n) {
      std::uint8_t c[kChunkBytes];
      if (!ReadExact(*m_file, at, c, sizeof c)) {
        AddProblem("the image ends at chunk " + std::to_string(n) + " of " + std::to_string(chunks));
        break;
      }
      const std::uint16_t type = Le16(c);
      const std::int64_t blocks = Le32(c + 4);
      const std::int64_t total = Le32(c + 8);
      // The header length comes from the file, so chunk headers longer than the 12 bytes read here
      // are stepped over correctly.
      const std::int64_t dataAt = at + chunkHeader;
      // A raw chunk must hold exactly its blocks, since ReadPart computes offsets from them. A
      // total below the header length is refused because it could stall the walk.
      if (total < std::int64_t(chunkHeader) || (type == kRaw && total - chunkHeader != blocks * UnitSize()) ||
          (type == kFill && total - chunkHeader < 4) ||
          (type != kRaw && type != kFill && type != kDontCare && type != kCrc)) {
        AddProblem("chunk " + std::to_string(n) + " is damaged (type " + std::to_string(type) + ", " +
                   std::to_string(total) + " bytes)");
        break;
      }
      // A CRC chunk covers no disk blocks, so it only moves the file position.
      if (type != kCrc) {
        // Cut to the declared size: with 100 blocks in total, a 5-block chunk at block 98 keeps 2.
        // The uncut count still advances block, to 103, which ends the loop.
        Chunk chunk{block, std::min(blocks, totalBlocks - block), type, dataAt};
        if (type == kFill) {
          std::uint8_t v[4];
          if (ReadExact(*m_file, dataAt, v, 4)) chunk.Fill = Le32(v);
        }
        if (chunk.Blocks > 0) m_chunks.push_back(chunk);
        block += blocks;
      }
      at += total;
      // The chunk is already in the table by now, so the blocks of a truncated raw chunk that do
      // lie in the file can still be read.
      if (at > fileSize) {
        AddProblem("chunk " + std::to_string(n) + " runs past the end of the file");
        break;
      }
    }
    // Blocks from here to the end of the disk belong to no chunk, and ReadPart reports them as
    // unreadable.
    m_covered = std::min(block, totalBlocks);
    if (m_covered < totalBlocks)
      AddProblem("the chunks cover " + std::to_string(m_covered) + " of " + std::to_string(totalBlocks) + " blocks");
  }

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override {
    // Finds the first chunk starting after index, so the one before it is the candidate. With
    // chunks at 0, 8 and 20, index 9 stops at 20 and the chunk at 8 is used.
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), index,
                                     [](std::int64_t b, const Chunk& c) { return b < c.FirstBlock; });
    if (it == m_chunks.begin() || index >= (it - 1)->FirstBlock + (it - 1)->Blocks) {
      // The buffer is zeroed even when the read is then reported as failed.
      std::memset(out, 0, size);
      if (index < m_covered) return true;  // a don't-care chunk
      reason = "block " + std::to_string(index) + " lies beyond the last chunk of the image";
      return false;
    }
    const Chunk& c = *(it - 1);
    if (c.Type == kDontCare) {
      std::memset(out, 0, size);
      return true;
    }
    if (c.Type == kFill) {
      std::uint8_t v[4];
      // Undoes Le32, giving the four bytes in the order they have in the file.
      for (int i = 0; i < 4; ++i) v[i] = std::uint8_t(c.Fill >> (8 * i));
      // The pattern is counted from the block's start, not the read's: a read at within 6 begins
      // with v[2]. Block sizes are multiples of 4, so it also runs on unbroken from block to
      // block.
      for (std::uint32_t i = 0; i < size; ++i) out[i] = v[(within + i) % 4];
      return true;
    }
    if (ReadExact(*m_file, c.DataAt + (index - c.FirstBlock) * UnitSize() + within, out, size)) return true;
    reason = "block " + std::to_string(index) + " lies past the end of the file";
    return false;
  }

  // Works from the table and the file size alone, without reading data. Two cases are reported:
  // raw chunks cut off by the end of the file, and blocks no chunk covers.
  void FindUnreadable(std::vector<ContainerRange>& out) override {
    for (const Chunk& c : m_chunks) {
      if (c.Type != kRaw || c.DataAt + c.Blocks * UnitSize() <= m_file->Size()) continue;
      // A partly present block counts as unreadable. With 4096-byte blocks, data at 1000 and a
      // file of 10000 bytes, 2 whole blocks remain, so a 4-block chunk at block 10 is lost from 12
      // to 13. The max covers data that starts past the file's end.
      const std::int64_t first = c.FirstBlock + std::max<std::int64_t>(0, (m_file->Size() - c.DataAt) / UnitSize());
      AddUnits(out, first, c.FirstBlock + c.Blocks - 1);
      NoteUnreadable(first, "block " + std::to_string(first) + " lies past the end of the file");
    }
    const std::int64_t blocks = (Size() + UnitSize() - 1) / UnitSize();
    if (m_covered < blocks) {
      AddUnits(out, m_covered, blocks - 1);
      NoteUnreadable(m_covered, "block " + std::to_string(m_covered) + " lies beyond the last chunk of the image");
    }
  }

private:
  std::shared_ptr<velByteSource> m_file;
  std::vector<Chunk> m_chunks;
  std::int64_t m_covered = 0;
};

}  // namespace

// Without the magic number the file is left to others as NotMine; once it matches, an unknown
// version or impossible header is Refused with a message.
ContainerOpen ProbeAndroidSparse(ProbeArgs outer, const std::string& fileName) {
  std::uint8_t h[s::Bytes];
  if (!ReadExact(*outer, 0, h, sizeof h) || Le32(h + s::Magic) != kMagic) return ContainerOpen::NotMine();
  if (Le16(h + s::Major) != 1)
    return ContainerOpen::Refused(fileName + ": Android sparse version " + std::to_string(Le16(h + s::Major)) +
                                  " is not supported");
  const std::uint32_t headerSize = Le16(h + s::HeaderSize), chunkHeader = Le16(h + s::ChunkHeader);
  const std::uint32_t blockSize = Le32(h + s::BlockSize);
  const std::int64_t blocks = Le32(h + s::TotalBlocks);
  // The block size limit must be tested before the product: 32-bit block counts times at most 2^26
  // stay within 64 bits, while an unchecked block size could overflow.
  if (headerSize < s::Bytes || chunkHeader < kChunkBytes || blockSize == 0 || blockSize % 4 != 0 ||
      blockSize > (64u << 20) || blocks * blockSize > kMaxVirtualSize)
    return ContainerOpen::Refused(fileName + ": the Android sparse header is damaged");
  auto disk = std::make_shared<velSparseDisk>(outer, blocks * blockSize, blockSize);
  // Chunks start after the header length the file states, so a header longer than 28 bytes is
  // accepted and its extra bytes skipped.
  disk->Load(headerSize, chunkHeader, Le32(h + s::TotalChunks), blocks);
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
