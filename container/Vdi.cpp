// VDI: a header, a block map (one 32-bit entry per block of the disk) and the
// blocks in the order they were allocated; static images allocate all of them.
#include <cstring>

#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

// Header (version 1.1), little-endian.
namespace v {
constexpr std::size_t Signature = 64;      // 4: 0xBEDA107F
constexpr std::size_t Version = 68;        // 4: major in the high half
constexpr std::size_t ImageType = 76;      // 4: 1 dynamic, 2 static
constexpr std::size_t BlocksOffset = 340;  // 4: the block map
constexpr std::size_t DataOffset = 344;    // 4: the first block
constexpr std::size_t DiskSize = 368;      // 8: virtual size in bytes
constexpr std::size_t BlockSize = 376;     // 4
constexpr std::size_t BlockExtra = 380;    // 4: bytes before each block's data
constexpr std::size_t Blocks = 384;        // 4: blocks of the disk
constexpr std::size_t Bytes = 400;
}  // namespace v
constexpr std::uint32_t kSignature = 0xBEDA107FU;
constexpr std::uint32_t kFree = 0xFFFFFFFFU;  // never written: zeros
constexpr std::uint32_t kZero = 0xFFFFFFFEU;  // discarded: zeros
constexpr std::int64_t kMaxVirtualSize = std::int64_t(1) << 48;

class velVdiDisk final : public velBlockDisk {
public:
  velVdiDisk(std::shared_ptr<velByteSource> file, std::int64_t size, std::uint32_t blockSize, bool isStatic)
      : velBlockDisk(size, blockSize), m_file(std::move(file)), m_static(isStatic) {}

  std::string Format() const override { return m_static ? "VDI static" : "VDI dynamic"; }
  TFacts Facts() const override {
    std::int64_t allocated = 0;
    for (std::uint32_t e : m_map) allocated += e < kZero ? UnitSize() : 0;
    return {TextFact("Container", "container_format", Format()), IntegerFact("Virtual size", "virtual_size", Size()),
            IntegerFact("Allocated size", "allocated_size", allocated),
            IntegerFact("Block size", "block_size", UnitSize())};
  }

  bool Load(const std::uint8_t* h, const std::string& fileName, std::string& error) {
    const std::uint64_t mapAt = Le32(h + v::BlocksOffset);
    m_dataAt = Le32(h + v::DataOffset);
    m_extra = Le32(h + v::BlockExtra);
    const std::uint64_t blocks = Le32(h + v::Blocks);
    const std::uint64_t needed = (std::uint64_t(Size()) + UnitSize() - 1) / UnitSize();
    if (blocks < needed) AddProblem("the block map has fewer entries than the virtual size needs");
    const std::uint64_t kept = std::min(blocks, needed);
    const auto fileSize = std::uint64_t(m_file->Size());
    if (mapAt > fileSize || kept * 4 > fileSize - mapAt) {
      error = fileName + ": the VDI block map lies past the end of the file";
      return false;
    }
    std::vector<std::uint8_t> raw(kept * 4);
    if (!ReadExact(*m_file, std::int64_t(mapAt), raw.data(), raw.size())) {
      error = fileName + ": the VDI block map cannot be read";
      return false;
    }
    m_map.resize(kept);
    for (std::size_t i = 0; i < kept; ++i) m_map[i] = Le32(raw.data() + i * 4);
    return true;
  }

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override {
    const std::uint32_t entry = std::size_t(index) < m_map.size() ? m_map[std::size_t(index)] : kFree;
    if (entry >= kZero) {
      std::memset(out, 0, size);
      return true;
    }
    const std::int64_t at =
        std::int64_t(m_dataAt) + std::int64_t(entry) * (std::int64_t(UnitSize()) + m_extra) + m_extra + within;
    if (ReadExact(*m_file, at, out, size)) return true;
    reason = "block " + std::to_string(index) + " lies past the end of the file";
    return false;
  }

  velByteSource* HostFile() override { return m_file.get(); }
  std::int64_t HostOffset(std::int64_t index) override {
    const std::uint32_t entry = std::size_t(index) < m_map.size() ? m_map[std::size_t(index)] : kFree;
    if (entry >= kZero) return -1;
    const std::int64_t at =
        std::int64_t(m_dataAt) + std::int64_t(entry) * (std::int64_t(UnitSize()) + m_extra) + m_extra;
    return at + UnitSize() <= m_file->Size() ? at : -1;
  }
  bool UnitIsZero(std::int64_t index) override {
    return std::size_t(index) >= m_map.size() || m_map[std::size_t(index)] >= kZero;
  }
  void FindUnreadable(std::vector<ContainerRange>& out) override {
    for (std::size_t i = 0; i < m_map.size(); ++i) {
      if (m_map[i] >= kZero) continue;
      const std::int64_t end =
          std::int64_t(m_dataAt) + (std::int64_t(m_map[i]) + 1) * (std::int64_t(UnitSize()) + m_extra);
      if (end <= m_file->Size()) continue;
      AddUnits(out, std::int64_t(i), std::int64_t(i));
      NoteUnreadable(std::int64_t(i), "block " + std::to_string(i) + " lies past the end of the file");
    }
  }

private:
  std::shared_ptr<velByteSource> m_file;
  bool m_static;
  std::uint32_t m_dataAt = 0;
  std::uint32_t m_extra = 0;
  std::vector<std::uint32_t> m_map;
};

}  // namespace

ContainerOpen ProbeVdi(ProbeArgs outer, const std::string& fileName) {
  std::uint8_t h[v::Bytes];
  if (!ReadExact(*outer, 0, h, sizeof h) || Le32(h + v::Signature) != kSignature) return ContainerOpen::NotMine();
  if ((Le32(h + v::Version) >> 16) != 1)
    return ContainerOpen::Refused(fileName + ": VDI version " + std::to_string(Le32(h + v::Version) >> 16) +
                                  " is not supported");
  const std::uint32_t type = Le32(h + v::ImageType);
  if (type != 1 && type != 2)
    return ContainerOpen::Refused(fileName + ": VDI image type " + std::to_string(type) +
                                  " (a differencing or undo disk) is not supported");
  const std::uint64_t size = Le64(h + v::DiskSize);
  const std::uint32_t blockSize = Le32(h + v::BlockSize);
  if (size > std::uint64_t(kMaxVirtualSize))
    return ContainerOpen::Refused(fileName + ": the VDI virtual size is impossibly large");
  if (blockSize < 512 || blockSize > (256u << 20) || blockSize % 512 != 0 || Le32(h + v::BlockExtra) > (1u << 20))
    return ContainerOpen::Refused(fileName + ": the VDI block size " + std::to_string(blockSize) + " is impossible");
  auto disk = std::make_shared<velVdiDisk>(outer, std::int64_t(size), blockSize, type == 2);
  std::string error;
  if (!disk->Load(h, fileName, error)) return ContainerOpen::Refused(error);
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
