// qcow2 versions 2 and 3: a two-level table (L1 -> L2 -> cluster) maps the
// virtual disk's clusters into the file; unallocated clusters read from the
// backing file, or as zeros without one.
#include <zlib.h>
#include <zstd.h>

#include <cstring>

#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

// Header, every field big-endian.
namespace q {
constexpr std::size_t Magic = 0;              // 4: "QFI\xfb"
constexpr std::size_t Version = 4;            // 4: 2 or 3
constexpr std::size_t BackingOffset = 8;      // 8: file offset of the backing file's name
constexpr std::size_t BackingSize = 16;       // 4: its length, at most 1023
constexpr std::size_t ClusterBits = 20;       // 4: 9..21
constexpr std::size_t VirtualSize = 24;       // 8
constexpr std::size_t CryptMethod = 32;       // 4: 0 none, 1 AES, 2 LUKS
constexpr std::size_t L1Size = 36;            // 4: entries of the L1 table
constexpr std::size_t L1Offset = 40;          // 8
constexpr std::size_t Incompatible = 72;      // 8 (v3)
constexpr std::size_t HeaderLength = 100;     // 4 (v3): 104 or more
constexpr std::size_t CompressionType = 104;  // 1 (v3, when HeaderLength > 104): 0 deflate, 1 zstd
constexpr std::size_t V2Length = 72;
constexpr std::size_t HeaderBytes = 112;
}  // namespace q

constexpr std::uint64_t kIncompatibleDirty = 1;
constexpr std::uint64_t kIncompatibleCorrupt = 2;
constexpr std::uint64_t kIncompatibleDataFile = 4;
constexpr std::uint64_t kIncompatibleCompression = 8;
constexpr std::uint64_t kIncompatibleExtendedL2 = 16;
constexpr std::uint64_t kKnownIncompatible = 31;
constexpr std::uint64_t kOffsetMask = 0x00fffffffffffe00ULL;  // bits 9-55 of L1 and standard L2 entries
constexpr std::uint64_t kCompressedFlag = 1ULL << 62;
constexpr std::uint64_t kZeroFlag = 1;  // v3 standard cluster: reads as zeros
constexpr std::uint32_t kBackingFormatExtension = 0xe2792acaU;
constexpr std::int64_t kMaxVirtualSize = std::int64_t(1) << 56;
constexpr std::size_t kTableCacheBytes = 32 << 20;
constexpr std::size_t kClusterCacheBytes = 16 << 20;

class velQcow2Disk final : public velBlockDisk {
public:
  velQcow2Disk(std::shared_ptr<velByteSource> file, std::int64_t size, std::uint32_t clusterBits)
      : velBlockDisk(size, 1u << clusterBits),
        m_file(std::move(file)),
        m_clusterBits(clusterBits),
        m_tables(kTableCacheBytes),
        m_clusters(kClusterCacheBytes) {}

  std::string Format() const override { return "qcow2 v" + std::to_string(m_version); }
  TFacts Facts() const override {
    TFacts facts{TextFact("Container", "container_format", Format()),
                 IntegerFact("Virtual size", "virtual_size", Size()),
                 IntegerFact("Allocated size", "allocated_size", m_file->Size()),
                 IntegerFact("Cluster size", "cluster_size", UnitSize())};
    if (m_extendedL2) facts.push_back(TextFact("Subclusters", "subclusters", "32 per cluster"));
    if (m_zstd) facts.push_back(TextFact("Compression", "compression", "zstd"));
    if (!m_backingName.empty()) {
      facts.push_back(TextFact("Backing file", "backing_file", m_backingName));
      facts.push_back(TextFact("Parent chain", "parent_chain", ParentChain(m_backingName, m_backing)));
    }
    return facts;
  }

  bool Load(const std::uint8_t* h, const std::string& fileName, std::string& error);

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override;

  void FindUnreadable(std::vector<ContainerRange>& out) override;
  velByteSource* HostFile() override { return m_file.get(); }
  std::int64_t HostOffset(std::int64_t index) override {
    if (m_extendedL2) return -1;
    std::string reason;
    const auto* table = L2Table(index, reason);
    if (!table) return -1;
    const std::uint64_t entry = Be64(table->data() + std::size_t(std::uint64_t(index) % m_l2Entries) * 8);
    const std::uint64_t host = entry & kOffsetMask;
    if ((entry & kCompressedFlag) || (m_version >= 3 && (entry & kZeroFlag)) || host == 0) return -1;
    return host <= std::uint64_t(m_file->Size()) && UnitSize() <= std::uint64_t(m_file->Size()) - host
               ? std::int64_t(host)
               : -1;
  }
  bool UnitIsZero(std::int64_t index) override {
    std::string reason;
    const auto* table = L2Table(index, reason);
    if (!table) return reason.empty() && !m_backing;
    const std::uint64_t entry =
        Be64(table->data() + std::size_t(std::uint64_t(index) % m_l2Entries) * (m_extendedL2 ? 16 : 8));
    if (m_extendedL2) return false;
    if (entry & kCompressedFlag) return false;
    if (m_version >= 3 && (entry & kZeroFlag)) return true;
    return (entry & kOffsetMask) == 0 && !m_backing;
  }

private:
  bool FromBacking(std::int64_t offset, std::uint32_t size, std::uint8_t* out, std::string& reason);
  bool Compressed(std::int64_t index, std::uint64_t entry, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                  std::string& reason);
  const std::vector<std::uint8_t>* L2Table(std::int64_t index, std::string& reason);

  std::shared_ptr<velByteSource> m_file;
  std::shared_ptr<velByteSource> m_backing;
  std::string m_backingName;
  std::uint32_t m_clusterBits;
  std::uint32_t m_version = 2;
  bool m_extendedL2 = false;
  bool m_zstd = false;
  std::vector<std::uint64_t> m_l1;
  std::uint64_t m_l2Entries = 0;
  velUnitCache m_tables;
  velUnitCache m_clusters;
};

bool velQcow2Disk::Load(const std::uint8_t* h, const std::string& fileName, std::string& error) {
  m_version = Be32(h + q::Version);
  const std::uint64_t incompatible = m_version >= 3 ? Be64(h + q::Incompatible) : 0;
  if (incompatible & ~kKnownIncompatible) {
    error = fileName + ": the qcow2 image uses features Vellicor does not know (incompatible bits " +
            std::to_string(incompatible & ~kKnownIncompatible) + ")";
    return false;
  }
  if (incompatible & kIncompatibleDataFile) {
    error = fileName + ": the qcow2 image keeps its data in an external file, which Vellicor does not read";
    return false;
  }
  if (incompatible & kIncompatibleDirty) AddProblem("the image was not closed cleanly (its dirty flag is set)");
  if (incompatible & kIncompatibleCorrupt) AddProblem("the image is marked corrupt by the program that wrote it");
  m_extendedL2 = (incompatible & kIncompatibleExtendedL2) != 0;
  const std::uint32_t headerLength = m_version >= 3 ? Be32(h + q::HeaderLength) : std::uint32_t(q::V2Length);
  if ((incompatible & kIncompatibleCompression) && headerLength > q::CompressionType) {
    const std::uint8_t type = h[q::CompressionType];
    if (type > 1) {
      error = fileName + ": the qcow2 image uses compression type " + std::to_string(type) +
              ", which Vellicor does not know";
      return false;
    }
    m_zstd = type == 1;
  }
  const std::uint32_t entryBytes = m_extendedL2 ? 16 : 8;
  m_l2Entries = UnitSize() / entryBytes;
  if (m_extendedL2 && m_clusterBits < 14) {
    error = fileName + ": the qcow2 image has subclusters in clusters smaller than 16 KiB";
    return false;
  }

  // The L1 table: no more entries than the virtual size needs, and within the file.
  const std::uint64_t l1Size = Be32(h + q::L1Size);
  const std::uint64_t l1Offset = Be64(h + q::L1Offset);
  const std::uint64_t perL1 = m_l2Entries << m_clusterBits;
  const std::uint64_t needed = (std::uint64_t(Size()) + perL1 - 1) / perL1;
  if (l1Size < needed) AddProblem("the L1 table has fewer entries than the virtual size needs");
  const std::uint64_t kept = std::min(l1Size, needed);
  if (kept > 0) {
    if (l1Offset % 512 != 0 || l1Offset > std::uint64_t(m_file->Size()) ||
        kept * 8 > std::uint64_t(m_file->Size()) - l1Offset) {
      error = fileName + ": the qcow2 L1 table lies past the end of the file";
      return false;
    }
    std::vector<std::uint8_t> raw(kept * 8);
    if (!ReadExact(*m_file, std::int64_t(l1Offset), raw.data(), raw.size())) {
      error = fileName + ": the qcow2 L1 table cannot be read";
      return false;
    }
    m_l1.resize(kept);
    for (std::size_t i = 0; i < kept; ++i) m_l1[i] = Be64(raw.data() + i * 8);
  }

  // Header extensions: only the backing file's format is of use here.
  std::string backingFormat;
  const std::uint32_t extensionsAt = m_version >= 3 ? headerLength : std::uint32_t(q::V2Length);
  std::int64_t at = extensionsAt;
  for (int n = 0; n < 64 && at + 8 <= std::min<std::int64_t>(m_file->Size(), UnitSize()); ++n) {
    std::uint8_t e[8];
    if (!ReadExact(*m_file, at, e, 8)) break;
    const std::uint32_t type = Be32(e), length = Be32(e + 4);
    if (type == 0 || length > 4096) break;
    if (type == kBackingFormatExtension && length < 64) {
      std::string name(length, '\0');
      if (ReadExact(*m_file, at + 8, name.data(), length)) backingFormat = name;
    }
    at += 8 + ((std::int64_t(length) + 7) & ~std::int64_t(7));
  }

  const std::uint64_t backingOffset = Be64(h + q::BackingOffset);
  const std::uint32_t backingSize = Be32(h + q::BackingSize);
  if (backingOffset != 0 && backingSize != 0) {
    if (backingSize > 1023) {
      error = fileName + ": the qcow2 backing file name is longer than 1023 bytes";
      return false;
    }
    m_backingName.assign(backingSize, '\0');
    if (!ReadExact(*m_file, std::int64_t(backingOffset), m_backingName.data(), backingSize) ||
        m_backingName.find('\0') != std::string::npos) {
      error = fileName + ": the qcow2 backing file name cannot be read";
      return false;
    }
    // A relative name is found beside the image, as the program that wrote it does.
    const std::string path = Beside(fileName, m_backingName);
    if (backingFormat == "raw") {
      int errorNumber = 0;
      m_backing = OpenFileSource(path, &errorNumber);
      if (!m_backing) {
        error = fileName + ": its backing file " + path + " cannot be opened: " + std::strerror(errorNumber);
        return false;
      }
    } else {
      ContainerStack stack = OpenDiskFile(path);
      if (!stack.Disk) {
        error = fileName + ": its backing file " + path + " cannot be opened (" + stack.Error + ")";
        return false;
      }
      m_backing = stack.Disk;
    }
  }
  return true;
}

void velQcow2Disk::FindUnreadable(std::vector<ContainerRange>& out) {
  // Every L2 table lies in the file, so reading them all reads no more than the file holds.
  const auto fileSize = std::uint64_t(m_file->Size());
  const std::uint32_t entryBytes = m_extendedL2 ? 16 : 8;
  const std::uint32_t offsetBits = 62 - (m_clusterBits - 8);
  std::vector<std::uint8_t> table(UnitSize());
  for (std::size_t i = 0; i < m_l1.size(); ++i) {
    const std::uint64_t l2 = m_l1[i] & kOffsetMask;
    if (l2 == 0) continue;
    const auto first = std::int64_t(i * m_l2Entries);
    if (!ReadExact(*m_file, std::int64_t(l2), table.data(), table.size())) {
      AddUnits(out, first, first + std::int64_t(m_l2Entries) - 1);
      NoteUnreadable(first, "the L2 table of cluster " + std::to_string(first) + " lies past the end of the file");
      continue;
    }
    for (std::uint64_t j = 0; j < m_l2Entries; ++j) {
      const std::uint64_t e = Be64(table.data() + j * entryBytes);
      const bool compressed = (e & kCompressedFlag) != 0;
      const std::uint64_t host = compressed ? e & ((1ULL << offsetBits) - 1) : e & kOffsetMask;
      if (host == 0 || (!compressed && !m_extendedL2 && m_version >= 3 && (e & kZeroFlag))) continue;
      if (host < fileSize) continue;
      const std::int64_t index = first + std::int64_t(j);
      AddUnits(out, index, index);
      NoteUnreadable(index, std::string(compressed ? "compressed cluster " : "cluster ") + std::to_string(index) +
                                " lies past the end of the file");
    }
  }
}

const std::vector<std::uint8_t>* velQcow2Disk::L2Table(std::int64_t index, std::string& reason) {
  const std::uint64_t l1Index = std::uint64_t(index) / m_l2Entries;
  if (l1Index >= m_l1.size()) return nullptr;
  const std::uint64_t l2Offset = m_l1[l1Index] & kOffsetMask;
  if (l2Offset == 0) return nullptr;
  if (const auto* table = m_tables.Find(std::int64_t(l1Index))) return table;
  std::vector<std::uint8_t> table(UnitSize());
  if (!ReadExact(*m_file, std::int64_t(l2Offset), table.data(), table.size())) {
    reason = "the L2 table of cluster " + std::to_string(index) + " lies past the end of the file";
    return nullptr;
  }
  return &m_tables.Keep(std::int64_t(l1Index), std::move(table));
}

bool velQcow2Disk::FromBacking(std::int64_t offset, std::uint32_t size, std::uint8_t* out, std::string& reason) {
  if (!m_backing) {
    std::memset(out, 0, size);
    return true;
  }
  if (m_backing->ReadAt(offset, out, size) >= 0) return true;
  reason = "the backing file " + m_backingName + " cannot be read there";
  if (const std::string why = m_backing->UnreadableReason(offset, size); !why.empty()) reason += ": " + why;
  return false;
}

bool velQcow2Disk::ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                            std::string& reason) {
  const std::int64_t virtualAt = (index << m_clusterBits) + within;
  const auto* table = L2Table(index, reason);
  if (!table) return reason.empty() ? FromBacking(virtualAt, size, out, reason) : false;
  const std::size_t slot = std::size_t(std::uint64_t(index) % m_l2Entries) * (m_extendedL2 ? 16 : 8);
  const std::uint64_t entry = Be64(table->data() + slot);
  if (entry & kCompressedFlag) return Compressed(index, entry, within, size, out, reason);
  const std::uint64_t host = entry & kOffsetMask;
  // A cluster may run past the end of the file where its tail was never written
  // (subclusters allocated one by one): those bytes read as zeros. Only a cluster
  // that starts beyond the end is lost.
  const auto readHost = [&](std::uint32_t from, std::uint32_t count, std::uint8_t* to) {
    const std::int64_t at = std::int64_t(host) + from;
    if (at < m_file->Size() && m_file->ReadAt(at, to, count) >= 0) return true;
    std::memset(to, 0, count);
    reason = "cluster " + std::to_string(index) + " lies past the end of the file";
    return false;
  };
  if (!m_extendedL2) {
    if (m_version >= 3 && (entry & kZeroFlag)) {
      std::memset(out, 0, size);
      return true;
    }
    return host == 0 ? FromBacking(virtualAt, size, out, reason) : readHost(within, size, out);
  }
  // Extended entries: 32 subclusters, bit i allocated, bit 32 + i reads as zeros.
  const std::uint64_t bitmap = Be64(table->data() + slot + 8);
  const std::uint32_t sub = UnitSize() / 32;
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t at = within + done, i = at / sub;
    const std::uint32_t n = std::min(size - done, (i + 1) * sub - at);
    bool ok = true;
    if (bitmap & (1ULL << (32 + i)))
      std::memset(out + done, 0, n);
    else if ((bitmap & (1ULL << i)) && host != 0)
      ok = readHost(at, n, out + done);
    else
      ok = FromBacking(virtualAt + done, n, out + done, reason);
    if (!ok) return false;
    done += n;
  }
  return true;
}

bool velQcow2Disk::Compressed(std::int64_t index, std::uint64_t entry, std::uint32_t within, std::uint32_t size,
                              std::uint8_t* out, std::string& reason) {
  if (const auto* kept = m_clusters.Find(index)) {
    std::memcpy(out, kept->data() + within, size);
    return true;
  }
  // The offset takes 62 - (cluster_bits - 8) bits, the count of further 512-byte sectors the rest.
  const std::uint32_t offsetBits = 62 - (m_clusterBits - 8);
  const std::uint64_t host = entry & ((1ULL << offsetBits) - 1);
  const std::uint64_t sectors = ((entry & ~kCompressedFlag & ((1ULL << 62) - 1)) >> offsetBits) + 1;
  std::uint64_t length = sectors * 512 - (host & 511);
  const std::uint64_t fileSize = std::uint64_t(m_file->Size());
  if (host >= fileSize) {
    reason = "compressed cluster " + std::to_string(index) + " lies past the end of the file";
    return false;
  }
  length = std::min(length, fileSize - host);  // the last cluster's count may run past the file
  std::vector<std::uint8_t> packed(length);
  if (!ReadExact(*m_file, std::int64_t(host), packed.data(), packed.size())) {
    reason = "compressed cluster " + std::to_string(index) + " cannot be read";
    return false;
  }
  std::vector<std::uint8_t> cluster(UnitSize());
  bool ok = false;
  if (m_zstd) {
    ZSTD_DCtx* z = ZSTD_createDCtx();
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    ZSTD_outBuffer o{cluster.data(), cluster.size(), 0};
    while (o.pos < o.size) {
      const std::size_t r = ZSTD_decompressStream(z, &o, &in);
      if (ZSTD_isError(r) || (in.pos == in.size && o.pos < o.size && r != 0)) break;
      if (r == 0) break;
    }
    ok = o.pos == o.size;
    ZSTD_freeDCtx(z);
  } else {
    z_stream z{};
    if (inflateInit2(&z, -12) == Z_OK) {
      z.next_in = packed.data();
      z.avail_in = uInt(packed.size());
      z.next_out = cluster.data();
      z.avail_out = uInt(cluster.size());
      const int r = inflate(&z, Z_FINISH);
      ok = (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z.avail_out == 0;
      inflateEnd(&z);
    }
  }
  if (!ok) {
    reason = "compressed cluster " + std::to_string(index) + " does not inflate";
    return false;
  }
  const auto& kept = m_clusters.Keep(index, std::move(cluster));
  std::memcpy(out, kept.data() + within, size);
  return true;
}

}  // namespace

ContainerOpen ProbeQcow2(ProbeArgs outer, const std::string& fileName) {
  std::uint8_t h[q::HeaderBytes] = {};
  if (outer->Size() < std::int64_t(q::V2Length) || outer->ReadAt(0, h, sizeof h) < std::int64_t(q::V2Length) ||
      std::memcmp(h + q::Magic, "QFI\xfb", 4) != 0)
    return ContainerOpen::NotMine();
  const std::uint32_t version = Be32(h + q::Version);
  if (version != 2 && version != 3)
    return ContainerOpen::Refused(fileName + ": qcow2 version " + std::to_string(version) + " is not supported");
  if (Be32(h + q::CryptMethod) != 0)
    return ContainerOpen::Refused(fileName + ": the qcow2 image is encrypted, which Vellicor does not read");
  const std::uint32_t clusterBits = Be32(h + q::ClusterBits);
  const auto size = std::int64_t(std::min<std::uint64_t>(Be64(h + q::VirtualSize), std::uint64_t(kMaxVirtualSize)));
  if (clusterBits < 9 || clusterBits > 21)
    return ContainerOpen::Refused(fileName + ": the qcow2 cluster size (2^" + std::to_string(clusterBits) +
                                  " bytes) is impossible");
  if (Be64(h + q::VirtualSize) > std::uint64_t(kMaxVirtualSize))
    return ContainerOpen::Refused(fileName + ": the qcow2 virtual size is impossibly large");
  auto disk = std::make_shared<velQcow2Disk>(outer, size, clusterBits);
  std::string error;
  if (!disk->Load(h, fileName, error)) return ContainerOpen::Refused(error);
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
