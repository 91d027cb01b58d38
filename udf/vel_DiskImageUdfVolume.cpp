// Opening a UDF volume: the recognition sequence, the anchor, the volume
// descriptor sequence, the partition maps (physical, virtual, sparable, metadata),
// the file set, and the choice of the view shown first.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/Text.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"
#include "udf/UdfFields.h"
#include "udf/UdfLayout.h"
#include "udf/UdfRecognition.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel {
namespace {

using namespace udf;

// ReadUdfVolume tries the sizes in this order and keeps the first at which an anchor is found.
constexpr std::uint32_t kBlockSizes[] = {2048, 512, 1024, 4096};
// A descriptor sequence is read no further than this many blocks, and pointers to
// further sequences are followed at most this many times.
constexpr std::uint32_t kMaxSequenceBlocks = 256;
constexpr int kMaxSequenceHops = 16;
// Blocks below the end of the file looked at for the VAT's file entry: the last
// recorded block, or one before the 150 or 152 run-out blocks of an open disc.
constexpr std::int64_t kVatSearch = 160;
// At four bytes an entry, this allows a table of about 67 million blocks.
constexpr std::uint64_t kMaxVatBytes = 1ull << 28;
constexpr std::uint32_t kMaxSparingBytes = 1u << 20;

// The view does not own the bytes; it is valid until the vector is resized or destroyed.
ByteView AsView(const std::vector<std::uint8_t>& v) { return ByteView(v.data(), v.size()); }

}  // namespace

// UdfRoot is created before the body runs because ResetUdf, called by Clear, dereferences it.
velDiskImageUdf::velDiskImageUdf() : UdfRoot(std::make_unique<velDiskImageFile>()) { velDiskImageUdf::Clear(); }

velDiskImageUdf::~velDiskImageUdf() = default;

// Both formats get the same reader. On a CD without a UDF volume, Open simply leaves the ISO 9660
// view in place.
void RegisterUdfReader() {
  const ReaderFactory make = [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageUdf>()); };
  RegisterReader(FileSystemUdf, make);
  // Every CD may carry a UDF volume beside its ISO 9660 one.
  RegisterReader(FileSystemCd, make);
  RegisterContentProbe(FileSystemUdf, ProbeUdf);
}

const char* velDiskImageUdf::KindName(Partition::Kind kind) {
  switch (kind) {
    case Partition::Kind::Virtual: return "virtual";
    case Partition::Kind::Sparable: return "sparable";
    case Partition::Kind::Metadata: return "metadata";
    default: return "physical";
  }
}

// Returns the UDF side to its state before any volume was read, without touching what the ISO 9660
// side holds.
void velDiskImageUdf::ResetUdf() {
  UdfRoot->Clear();
  HasUdf = false;
  UdfRevision.clear();
  UdfVolumeId.clear();
  UdfLogicalVolumeId.clear();
  UdfFileSetId.clear();
  UdfBlockSize = 0;
  UdfPartitions.clear();
  // Only problems reported for the UDF part are dropped; those of the ISO 9660 side stay.
  ClearProblemsOf(kUdfPart);
  m_udfBlock = 2048;
  m_udfBlocks = 0;
  m_anchorBlock = -1;
  m_mainSequence = m_reserveSequence = {};
  m_primary.fill(0);
  m_logical.clear();
  m_partitionDescriptors.clear();
  m_fileSet = m_rootIcb = {};
  m_hasLogical = m_hasPrimary = m_hasFileSet = false;
  m_udfLoaded = false;
  m_extents.clear();
  m_embedded.clear();
  m_loadedFolders.clear();
  m_depth = 0;
  m_readMirror = m_mirrorNoted = false;
}

void velDiskImageUdf::ClearOtherTrees() {
  velDiskImageIso::ClearOtherTrees();
  if (UdfRoot) UdfRoot->Clear();  // null while the base constructors clear the image
}

void velDiskImageUdf::Clear() {
  velDiskImageIso::Clear();
  ResetUdf();
}

std::int64_t velDiskImageUdf::SectorToFile(std::int64_t sector) const {
  // 2048-byte blocks are sectors of the file's layout (also raw 2352-byte ones);
  // other sizes exist only in plain images.
  const std::int64_t stride = m_udfBlock == kIsoSectorBytes ? std::int64_t(SectorStride) : std::int64_t(m_udfBlock);
  // DataOffset is where the first sector's data begins, so it is added once: with a stride of 2352
  // and an offset of 16, sector 16 starts at byte 37648.
  return sector * stride + DataOffset;
}

// out must have room for m_udfBlock bytes. A sector outside the image gives zeros and false; a
// block that is cut short by the file's end gives false as well.
bool velDiskImageUdf::ReadSector(std::int64_t sector, std::uint8_t* out) {
  if (sector < 0 || sector >= m_udfBlocks) {
    std::memset(out, 0, m_udfBlock);
    return false;
  }
  return ReadFileAhead(SectorToFile(sector), out, m_udfBlock) == std::int64_t(m_udfBlock);
}

// Whatever happens, out ends up one full block long, so callers may lay a view over it even after
// a failure.
bool velDiskImageUdf::ReadAddress(Address a, std::vector<std::uint8_t>& out) {
  out.resize(m_udfBlock);
  const auto sector = Translate(a);
  if (!sector) {
    std::fill(out.begin(), out.end(), 0);
    return false;
  }
  return ReadSector(*sector, out.data());
}

// The argument is a reference, an index into UdfPartitions, not a partition number. Mirror runs
// exist only where LoadMetadata found both copies good.
bool velDiskImageUdf::HasMirror(std::uint16_t partition) const {
  return partition < UdfPartitions.size() && !UdfPartitions[partition].mirrorRuns.empty();
}

// Reported once per volume, however many blocks come from the mirror; ResetUdf arms it again.
void velDiskImageUdf::NoteMirrorRead() {
  if (m_mirrorNoted) return;
  m_mirrorNoted = true;
  AddProblem("damaged blocks of the metadata file", kUdfPart, "were read from its mirror");
}

// Reads one block and, in a metadata partition with a mirror, tries the mirror when the block is
// unreadable or its tag is bad. True does not promise a good tag, so callers still check it.
bool velDiskImageUdf::ReadDescriptor(Address a, std::vector<std::uint8_t>& out) {
  const bool read = ReadAddress(a, out);
  if (!HasMirror(a.partition) || (read && CheckTag(AsView(out), std::nullopt, a.block) == TagCheck::Good)) return read;
  std::vector<std::uint8_t> copy;
  m_readMirror = true;
  const bool mirrorRead = ReadAddress(a, copy);
  m_readMirror = false;
  // When the mirror is no better, the first copy and its result stand.
  if (!mirrorRead || CheckTag(AsView(copy), std::nullopt, a.block) != TagCheck::Good) return read;
  out.swap(copy);
  NoteMirrorRead();
  return true;
}

// Turns a partition number into a reference. Virtual and metadata partitions share the number of
// the partition they lie on, so only physical and sparable ones are matched: with maps for
// physical 0 and metadata 0, number 0 gives reference 0.
std::optional<std::int64_t> velDiskImageUdf::PhysicalRef(std::uint16_t number) const {
  for (std::size_t i = 0; i < UdfPartitions.size(); ++i) {
    const Partition& p = UdfPartitions[i];
    if (p.number == number && (p.kind == Partition::Kind::Physical || p.kind == Partition::Kind::Sparable))
      return std::int64_t(i);
  }
  return std::nullopt;
}

// Turns a block of a partition into a sector of the image, or nothing when it is not mapped. On
// success, run receives how many blocks from there on can be read in one go. The sector may still
// lie beyond the image's end, which callers check.
std::optional<std::int64_t> velDiskImageUdf::Translate(Address a, std::uint32_t* run) const {
  if (a.partition >= UdfPartitions.size()) return std::nullopt;
  const Partition& p = UdfPartitions[a.partition];
  if (!p.found) return std::nullopt;
  std::uint32_t block = a.block;
  std::uint32_t left = 1;  // blocks from here that lie back to back in the volume
  switch (p.kind) {
    case Partition::Kind::Physical: left = std::uint32_t(std::max<std::int64_t>(0, p.length - block)); break;
    case Partition::Kind::Sparable: {
      // Sparing replaces whole packets, so the block is split into its packet's start and an
      // offset: with packets of 32, block 70 lies in packet 64 at offset 6.
      const std::uint32_t packet = p.packetLength ? block - block % p.packetLength : block;
      if (auto it = p.spared.find(packet); it != p.spared.end()) {
        if (run) *run = p.packetLength - (block - packet);
        // The replacement address counts from the start of the volume, so the partition's start is
        // not added.
        return std::int64_t(it->second) + (block - packet);
      }
      // The run stops at the packet's end because the next packet may have been replaced: block 70
      // leaves 26 blocks.
      left = p.packetLength ? p.packetLength - (block - packet) : 1;
      if (std::int64_t(block) >= p.length) return std::nullopt;
      break;
    }
    case Partition::Kind::Virtual: {
      // The table maps block by block and neighbours may lie anywhere, so the run stays at 1.
      if (block >= p.vat.size() || p.vat[block] == vat::Unused) return std::nullopt;
      block = p.vat[block];
      break;
    }
    case Partition::Kind::Metadata: {
      std::uint64_t skip = block;
      // The metadata file's runs are counted through in order: with runs of 10 and 20 blocks,
      // block 12 is the third block of the second run. m_readMirror switches to the other copy's
      // runs.
      for (const Partition::Run& r : m_readMirror && !p.mirrorRuns.empty() ? p.mirrorRuns : p.runs) {
        if (skip < r.count) {
          // The runs lie in the physical partition of the same number.
          const auto physical = PhysicalRef(p.number);
          if (!physical) return std::nullopt;
          if (run) *run = std::uint32_t(r.count - skip);
          return Translate({std::uint32_t(r.block + skip), std::uint16_t(*physical)}, nullptr);
        }
        skip -= r.count;
      }
      return std::nullopt;
    }
  }
  // For a virtual partition this tests the block number taken from the table, which comes from the
  // disc and may be out of range.
  if (std::int64_t(block) >= p.length) return std::nullopt;
  if (run) *run = std::max<std::uint32_t>(1, left);
  return p.start + block;
}

bool velDiskImageUdf::HasRecognitionSequence() {
  return HasUdfRecognition([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); },
                           DataOffset, SectorStride);
}

// Sets m_udfBlock and m_udfBlocks, on which ReadSector depends. After a success they hold the
// right geometry for everything that follows; after a failure they keep the size tried last.
bool velDiskImageUdf::FindAnchor(std::uint32_t blockSize, std::array<std::uint8_t, 512>& anchor, std::int64_t& at) {
  m_udfBlock = blockSize;
  const std::int64_t stride = blockSize == kIsoSectorBytes ? std::int64_t(SectorStride) : std::int64_t(blockSize);
  m_udfBlocks = stride > 0 ? std::max<std::int64_t>(0, (FileSize - DataOffset) / stride) : 0;
  const std::int64_t last = m_udfBlocks - 1;
  std::vector<std::uint8_t> block(blockSize);
  for (std::int64_t candidate : {avdp::FirstBlock, last, last - 256, last - 150, last - 152, 2 * avdp::FirstBlock}) {
    // In a short image several candidates fall below block 256 or past the end; those are passed
    // over.
    if (candidate < avdp::FirstBlock || candidate > last) continue;
    if (!ReadSector(candidate, block.data())) continue;
    const ByteView d(block.data(), block.size());
    // The location in the tag also exposes a wrong block size. Block 256 of 2048 bytes starts at
    // byte 524288, which is block 1024 of 512 bytes; an anchor written there under the smaller
    // size names 1024 and is refused.
    if (!IsGoodTag(d, IdAnchor, std::uint32_t(candidate))) continue;
    std::memcpy(anchor.data(), block.data(), std::min<std::size_t>(anchor.size(), block.size()));
    at = candidate;
    return true;
  }
  return false;
}

// Reads one volume descriptor sequence. True when it gave a primary volume, a
// logical volume and at least one partition descriptor.
bool velDiskImageUdf::ReadSequence(std::uint32_t location, std::uint32_t length) {
  // Results of an earlier attempt are dropped, so nothing from a damaged main sequence mixes with
  // the reserve.
  m_hasPrimary = m_hasLogical = false;
  m_partitionDescriptors.clear();
  std::uint32_t primarySequence = 0;
  std::vector<std::uint8_t> block(m_udfBlock);
  std::int64_t sector = location;
  std::uint32_t blocks = std::min(length / m_udfBlock, kMaxSequenceBlocks);
  int hops = 0;
  for (std::uint32_t n = 0; n < blocks; ++n, ++sector) {
    if (!ReadSector(sector, block.data())) break;
    const ByteView d(block.data(), block.size());
    // A sequence without a terminator ends at the first block that carries no good tag.
    if (CheckTag(d, std::nullopt, std::uint32_t(sector)) != TagCheck::Good) break;
    const std::uint16_t id = *d.LE16At(tag::Identifier);
    if (id == IdTerminating) break;
    if (id == IdVolumePointer) {
      // The sequence goes on elsewhere; a bounded number of times.
      if (++hops > kMaxSequenceHops) break;
      // One less than the target because the loop raises sector before the next read.
      sector = std::int64_t(*d.LE32At(vdp::NextSequence + extent::Location)) - 1;
      // The limit is counted from the present n: a pointer met at n = 4 to 16 blocks at sector 500
      // sets it to 21, so n runs from 5 to 20 over sectors 500 to 515.
      blocks = n + 1 + std::min(*d.LE32At(vdp::NextSequence + extent::Length) / m_udfBlock, kMaxSequenceBlocks);
      continue;
    }
    if (id == IdPrimaryVolume) {
      const std::uint32_t sequence = *d.LE32At(pvd::SequenceNumber);
      // Of several primary volume descriptors the highest sequence number counts, and of equal
      // ones the later.
      if (!m_hasPrimary || sequence >= primarySequence) {
        std::memcpy(m_primary.data(), block.data(), std::min<std::size_t>(m_primary.size(), block.size()));
        primarySequence = sequence;
        m_hasPrimary = true;
      }
    } else if (id == IdLogicalVolume) {
      if (!m_hasLogical || *d.LE32At(lvd::SequenceNumber) >= LE32(m_logical.data() + lvd::SequenceNumber)) {
        // The whole block is kept, as the partition maps that SetUpPartitions reads follow the
        // descriptor's fixed part.
        m_logical = block;
        m_hasLogical = true;
      }
    } else if (id == IdPartition) {
      const std::uint16_t number = *d.LE16At(pd::Number);
      PartitionDescriptor p{number, *d.LE32At(pd::Start), *d.LE32At(pd::Length), *d.LE32At(pd::AccessType)};
      // The list holds one descriptor per partition number; a later one takes the place of an
      // earlier one.
      auto same = std::find_if(m_partitionDescriptors.begin(), m_partitionDescriptors.end(),
                               [&](const PartitionDescriptor& q) { return q.number == number; });
      if (same == m_partitionDescriptors.end())
        m_partitionDescriptors.push_back(p);
      else
        *same = p;
    }
  }
  return m_hasPrimary && m_hasLogical && !m_partitionDescriptors.empty();
}

// Works in two passes: the first adds one partition per map and joins it with its descriptor, the
// second loads the tables that translate addresses. The second needs the first complete, since a
// metadata or virtual map may come before the physical one it lies on.
bool velDiskImageUdf::SetUpPartitions(std::uint32_t mapCount, ByteView maps) {
  std::size_t pos = 0;
  std::vector<ByteView> mapViews;
  for (std::uint32_t i = 0; i < mapCount; ++i) {
    const auto type = maps.U8(pos + pmap::Type), length = maps.U8(pos + pmap::Length);
    // A length of zero must be refused, as the position would not move on to the next map.
    if (!type || !length || *length == 0 || !maps.Has(pos, *length)) {
      AddProblem("partition map " + std::to_string(i), kUdfPart, "has an impossible length");
      return !UdfPartitions.empty();
    }
    const ByteView map = *maps.Sub(pos, *length);
    mapViews.push_back(map);
    pos += *length;
    Partition p;
    bool usable = true;
    if (*type == 1 && map.Size() >= pmap::Type1Size) {
      p.kind = Partition::Kind::Physical;
      p.number = *map.LE16At(pmap::Type1Partition);
    } else if (*type == 2 && map.Size() >= pmap::Type2Size) {
      const std::string id = RegidText(*map.Sub(pmap::Type2Id, regid::Size));
      p.number = *map.LE16At(pmap::Type2Partition);
      if (id == "*UDF Virtual Partition") {
        p.kind = Partition::Kind::Virtual;
      } else if (id == "*UDF Sparable Partition") {
        p.kind = Partition::Kind::Sparable;
        p.packetLength = *map.LE16At(pmap::SparPacketLength);
      } else if (id == "*UDF Metadata Partition") {
        p.kind = Partition::Kind::Metadata;
      } else {
        AddProblem("partition map " + std::to_string(i), kUdfPart, "is of an unknown kind (" + id + ")");
        usable = false;
      }
    } else {
      AddProblem("partition map " + std::to_string(i), kUdfPart, "is of an unknown type");
      usable = false;
    }
    for (const PartitionDescriptor& d : m_partitionDescriptors) {
      if (!usable || d.number != p.number) continue;
      p.found = true;
      p.start = d.start;
      p.length = d.length;
    }
    if (usable && !p.found) AddProblem("partition " + std::to_string(p.number), kUdfPart, "has no descriptor");
    // A map that cannot be used is added too, with found unset. Addresses refer to partitions by
    // their place in this list, so leaving one out would shift all that follow.
    UdfPartitions.push_back(std::move(p));
  }
  // Tables that need the physical partitions in place: sparing tables, the VAT,
  // and the metadata file.
  for (std::size_t i = 0; i < UdfPartitions.size(); ++i) {
    // The list no longer grows, so this reference and the ones LoadVat and LoadMetadata take to
    // the partition beneath stay valid.
    Partition& p = UdfPartitions[i];
    if (!p.found) continue;
    const ByteView map = mapViews[i];
    // Without its table the partition stays in use, and every block is read from its original
    // place.
    if (p.kind == Partition::Kind::Sparable && !LoadSparingTable(p, map))
      AddProblem("no sparing table of partition " + std::to_string(p.number), kUdfPart, "could be read");
    // Without its table a virtual partition has no addresses at all, so it is switched off and
    // Translate refuses it.
    if (p.kind == Partition::Kind::Virtual && !LoadVat(p)) {
      AddProblem("the virtual allocation table", kUdfPart, "could not be read");
      p.found = false;
    }
    if (p.kind == Partition::Kind::Metadata) {
      const auto physical = PhysicalRef(p.number);
      if (!physical || !LoadMetadata(p, *map.LE32At(pmap::MetaFileLocation), *map.LE32At(pmap::MetaMirrorLocation),
                                     std::size_t(*physical))) {
        AddProblem("neither the metadata file nor its mirror", kUdfPart, "could be read");
        p.found = false;
      }
    }
  }
  return !UdfPartitions.empty();
}

// The disc holds several copies of the table; the first that can be read whole, with a good tag
// and the right identifier, fills p.spared.
bool velDiskImageUdf::LoadSparingTable(Partition& p, ByteView map) {
  const std::uint8_t tables = std::min<std::uint8_t>(*map.U8(pmap::SparTableCount), pmap::SparMaxTables);
  const std::uint32_t bytes = std::min(*map.LE32At(pmap::SparTableSize), kMaxSparingBytes);
  // The packet length must be a power of two: 32 & 31 is 0 and passes, 48 & 47 is 32 and fails.
  if (p.packetLength == 0 || (p.packetLength & (p.packetLength - 1)) != 0) return false;
  for (std::uint8_t t = 0; t < tables; ++t) {
    const std::int64_t first = *map.LE32At(pmap::SparTableLocations + 4 * t);
    // Rounded up to whole blocks and at least one: 3000 bytes take two blocks of 2048.
    const std::uint32_t count = std::max<std::uint32_t>(1, (bytes + m_udfBlock - 1) / m_udfBlock);
    std::vector<std::uint8_t> table(std::size_t(count) * m_udfBlock);
    bool whole = true;
    for (std::uint32_t b = 0; b < count && whole; ++b) whole = ReadSector(first + b, table.data() + b * m_udfBlock);
    const ByteView d(table.data(), table.size());
    if (!whole || CheckTag(d, std::nullopt, std::nullopt) != TagCheck::Good ||
        RegidText(*d.Sub(spar::Id, regid::Size)) != "*UDF Sparing Table")
      continue;
    const std::uint16_t entries = *d.LE16At(spar::EntryCount);
    for (std::uint32_t e = 0; e < entries; ++e) {
      const auto entry = d.Sub(spar::Entries + e * spar::EntrySize, spar::EntrySize);
      // The stored entry count may exceed the table that was read; what lies beyond it is ignored.
      if (!entry) break;
      const std::uint32_t original = *entry->LE32At(spar::EntryOriginal);
      // The key is the first block of a packet, the same value Translate computes when it looks
      // for a replacement.
      if (original < spar::FirstUnused) p.spared[original] = *entry->LE32At(spar::EntryMapped);
    }
    return true;
  }
  return false;
}

// The table is a file whose entry is among the last blocks written, so the search goes backwards
// and takes the first file entry whose data looks like such a table. Ordinary files met on the way
// are passed over.
bool velDiskImageUdf::LoadVat(Partition& p) {
  const auto physical = PhysicalRef(p.number);
  if (!physical) return false;
  const Partition& host = UdfPartitions[std::size_t(*physical)];
  // The search begins at the partition's last block or at the image's, whichever comes first.
  const std::int64_t last = std::min(m_udfBlocks, host.start + host.length) - 1;
  std::vector<std::uint8_t> block(m_udfBlock);
  for (std::int64_t sector = last; sector >= host.start && sector > last - kVatSearch; --sector) {
    if (!ReadSector(sector, block.data())) continue;
    const ByteView d(block.data(), block.size());
    const std::uint16_t id = d.LE16At(tag::Identifier).value_or(0);
    if (id != IdFileEntry && id != IdExtendedFileEntry) continue;
    Icb icb;
    // ParseEntry checks the tag against a block number counted from the partition's start, so the
    // sector is converted back.
    const Address at{std::uint32_t(sector - host.start), std::uint16_t(*physical)};
    if (!ParseEntry(block, at, icb)) continue;
    std::vector<std::uint8_t> data;
    if (!ReadData(icb, kMaxVatBytes, data)) continue;
    const ByteView v = AsView(data);
    std::size_t first = 0, end = data.size();
    // Two layouts are accepted: one marked by its file type, with a header in front whose length
    // is stored in it, and one of file type 0 that ends in a trailer with an identifier.
    if (icb.fileType == vat::FileType200) {
      const std::uint16_t header = v.LE16At(vat::HeaderLength).value_or(0);
      if (header < vat::MinHeader || header > data.size()) continue;
      first = header;
      // This replaces the name taken from the logical volume descriptor, which ReadUdfVolume
      // stores before it sets up the partitions.
      UdfLogicalVolumeId = DStringUtf8(*v.Sub(vat::LogicalVolumeId, lvd::LogicalVolumeIdWidth));
    } else if (icb.fileType == 0 && data.size() >= vat::Trailer150 &&
               RegidText(*v.Sub(data.size() - vat::Trailer150, regid::Size)) == "*UDF Virtual Alloc Tbl") {
      end = data.size() - vat::Trailer150;
    } else {
      continue;
    }
    p.vat.clear();
    p.vat.reserve((end - first) / 4);
    // An odd remainder of fewer than four bytes is ignored.
    for (std::size_t k = first; k + 4 <= end; k += 4) p.vat.push_back(LE32(data.data() + k));
    // Virtual blocks map into the physical partition of the same number.
    p.start = host.start;
    p.length = host.length;
    return true;
  }
  return false;
}

// Fills p.runs with the blocks of the metadata file, or of its mirror if the file is unusable, and
// p.mirrorRuns when both are good. Reading goes through the physical partition, so that one must
// already translate.
bool velDiskImageUdf::LoadMetadata(Partition& p, std::uint32_t file, std::uint32_t mirror, std::size_t physicalRef) {
  const Partition& host = UdfPartitions[physicalRef];
  // The partition's blocks that the image holds.
  const std::int64_t held = std::clamp<std::int64_t>(m_udfBlocks - host.start, 0, host.length);
  // A copy whose extents lie in the image is preferred; when neither does, the
  // first readable one is taken and what lies beyond reads as damage.
  std::vector<Partition::Run> outside;
  bool outsideIsMirror = false;
  p.runs.clear();
  p.mirrorRuns.clear();
  for (const std::uint32_t location : {file, mirror}) {
    // When both locations are the same there is no second copy, so the file is not taken as its
    // own mirror.
    if (location == mirror && location == file && !p.runs.empty()) break;
    Icb icb;
    if (!ReadIcb({location, std::uint16_t(physicalRef)}, icb) || icb.embedded || icb.damage != 0 ||
        (icb.fileType != icb::TypeMetadata && icb.fileType != icb::TypeMetadataMirror))
      continue;
    std::vector<Partition::Run> runs;
    bool inside = true;
    for (const Extent& e : icb.extents) {
      // A last block that is only partly used still counts: 5000 bytes make three blocks of 2048.
      const std::uint32_t count = std::uint32_t((e.length + m_udfBlock - 1) / m_udfBlock);
      // The runs must lie in the physical partition without gaps, since Translate counts through
      // them; any other extent makes this copy unusable.
      if (e.type != ad::TypeRecorded || e.at.partition != physicalRef) {
        runs.clear();
        break;
      }
      inside = inside && std::int64_t(e.at.block) + count <= held;
      runs.push_back({e.at.block, count});
    }
    if (runs.empty()) continue;
    if (!inside) {
      if (outside.empty()) {
        outside = std::move(runs);
        outsideIsMirror = location == mirror && location != file;
      }
      continue;
    }
    if (!p.runs.empty()) {
      // Both copies are good: the mirror stands by for damaged blocks.
      p.mirrorRuns = std::move(runs);
      break;
    }
    p.runs = std::move(runs);
    // This point is reached for the mirror only when the file itself gave no usable runs inside
    // the image.
    p.usedMirror = location == mirror && location != file;
    if (p.usedMirror) {
      AddProblem("the metadata file", kUdfPart, "is damaged; its mirror was read");
      break;
    }
  }
  if (p.runs.empty() && !outside.empty()) {
    p.runs = std::move(outside);
    p.usedMirror = outsideIsMirror;
    AddProblem(std::string("the metadata ") + (outsideIsMirror ? "mirror" : "file"), kUdfPart,
               "runs past the end of the image");
  }
  if (p.runs.empty()) return false;
  p.start = host.start;
  p.length = host.length;
  return true;
}

// Needs m_logical and the partitions in place, because the file set's address goes through
// Translate.
bool velDiskImageUdf::ReadFileSet() {
  const ByteView l = AsView(m_logical);
  m_fileSet = {*l.LE32At(lvd::FileSetLocation + ad::LongLocation + lbaddr::Block),
               *l.LE16At(lvd::FileSetLocation + ad::LongLocation + lbaddr::PartitionRef)};
  std::vector<std::uint8_t> block;
  // The file set descriptor sequence may hold several; the last before a
  // terminator (or an unreadable block) is the one in force.
  bool found = false;
  Address at = m_fileSet;
  for (int n = 0; n < kMaxSequenceHops; ++n, ++at.block) {
    if (!ReadDescriptor(at, block)) break;
    const ByteView d = AsView(block);
    if (!IsGoodTag(d, IdFileSet, at.block)) break;
    // Each good descriptor overwrites the one before, so the last one read supplies the root
    // folder's address and the identifier.
    m_rootIcb = {*d.LE32At(fsd::RootIcb + ad::LongLocation + lbaddr::Block),
                 *d.LE16At(fsd::RootIcb + ad::LongLocation + lbaddr::PartitionRef)};
    UdfFileSetId = DStringUtf8(*d.Sub(fsd::FileSetId, 32));
    found = true;
  }
  if (!found) AddProblem("the file set descriptor", kUdfPart, "could not be read");
  return found;
}

// False means that there is no UDF volume to show. Once HasUdf is set the result is true even if
// partitions or the file set fail; LoadRoot then marks the root as damaged.
bool velDiskImageUdf::ReadUdfVolume() {
  if (!HasRecognitionSequence()) return false;
  std::array<std::uint8_t, 512> anchor{};
  std::int64_t anchorAt = -1;
  bool found = false;
  for (const std::uint32_t size : kBlockSizes)
    if ((found = FindAnchor(size, anchor, anchorAt))) break;
  if (!found) return false;
  m_anchorBlock = anchorAt;
  m_mainSequence = {*ByteView(anchor.data(), anchor.size()).LE32At(avdp::MainSequence + extent::Location),
                    *ByteView(anchor.data(), anchor.size()).LE32At(avdp::MainSequence + extent::Length)};
  m_reserveSequence = {*ByteView(anchor.data(), anchor.size()).LE32At(avdp::ReserveSequence + extent::Location),
                       *ByteView(anchor.data(), anchor.size()).LE32At(avdp::ReserveSequence + extent::Length)};
  if (anchorAt != avdp::FirstBlock) AddProblem("no anchor", kUdfPart, "at block 256");
  const ByteView a(anchor.data(), anchor.size());
  const bool main =
      ReadSequence(*a.LE32At(avdp::MainSequence + extent::Location), *a.LE32At(avdp::MainSequence + extent::Length));
  if (!main) {
    if (!ReadSequence(*a.LE32At(avdp::ReserveSequence + extent::Location),
                      *a.LE32At(avdp::ReserveSequence + extent::Length)))
      return false;
    AddProblem("the main volume descriptor sequence", kUdfPart, "is damaged; the reserve was read");
  }
  const ByteView l = AsView(m_logical);
  UdfVolumeId = DStringUtf8(*ByteView(m_primary.data(), m_primary.size()).Sub(pvd::VolumeId, pvd::VolumeIdWidth));
  UdfLogicalVolumeId = DStringUtf8(*l.Sub(lvd::LogicalVolumeId, lvd::LogicalVolumeIdWidth));
  UdfRevision = DomainRevision(*l.Sub(lvd::DomainId, regid::Size));
  // A different stored size is only reported; reading goes on with the block size at which the
  // anchor was found.
  if (*l.LE32At(lvd::BlockSize) != m_udfBlock)
    AddProblem("the logical block size", kUdfPart, "differs from the sector size");
  UdfBlockSize = m_udfBlock;
  // The partition maps lie in the descriptor's own block.
  const std::uint32_t tableLength = *l.LE32At(lvd::MapTableLength);
  const std::size_t room = m_logical.size() - lvd::Maps;
  // The table's length comes from the disc and is cut to the bytes left in the descriptor.
  if (tableLength > room) AddProblem("the partition map table", kUdfPart, "runs past its descriptor");
  const ByteView maps = *l.Sub(lvd::Maps, std::min<std::size_t>(tableLength, room));
  // From here on the volume is taken up: what cannot be read leaves its tree
  // empty and damaged rather than the image unopened.
  HasUdf = true;
  if (!SetUpPartitions(*l.LE32At(lvd::MapCount), maps)) {
    AddProblem("the logical volume", kUdfPart, "has no usable partition");
    return true;
  }
  m_hasFileSet = ReadFileSet();
  return true;
}

// Makes UDF the view shown. The tree is loaded at the first choice and merely shown again at later
// ones.
bool velDiskImageUdf::SelectUdf() {
  if (!HasUdf || !IsOpen) return false;
  // The view is set before LoadTree because LoadRoot and LoadFolder use it to decide which side
  // they read.
  View = ViewUdf;
  SectorSize = m_udfBlock;
  SectorsPerBlock = 1;
  SectorCount = m_udfBlocks;
  VolumeLabel = UdfLogicalVolumeId;
  if (!m_udfLoaded) {
    // Set before loading, so a load that was cut short is not started again by the next choice.
    m_udfLoaded = true;
    RaiseLoadBegin(FileName, MediaKind, true);
    RootUnreadable = false;
    BeginReadAhead();
    LoadTree();
    EndReadAhead();
  }
  // Worked out at each choice, as the flag may meanwhile describe the ISO 9660 tree. A damaged
  // root that still lists something counts as readable.
  RootUnreadable = MarkedDamage(*UdfRoot) != 0 && UdfRoot->Count() == 0;
  return true;
}

void velDiskImageUdf::CountUdfEntries(std::int64_t& folders, std::int64_t& files) {
  folders = files = 0;
  if (!HasUdf) return;
  if (!m_udfLoaded) {
    // Counting needs the tree, and loading it switches the view, so the one shown before is
    // remembered and chosen again.
    const std::string shown = CurrentNameView();
    SelectUdf();
    if (!shown.empty() && shown != "udf") SelectNameView(shown);
  }
  UdfRoot->CountEntries(folders, files);
}

void velDiskImageUdf::Open(const std::string& fileName) {
  // The ISO 9660 side first, as for any CD; the UDF view is chosen afterwards.
  const std::int64_t dataOffset = DataOffset;
  const std::string preferred = PreferredNameView;
  m_volumeRead = false;
  // While this is set, SelectNameView may read the UDF volume early, in the middle of the ISO
  // side's opening.
  m_opening = true;
  velDiskImageIso::Open(fileName);
  m_opening = false;
  const bool hasIso = IsOpen && HasPrimary;
  if (!hasIso) {
    if (OpenFailed || Aborted) return;
    // The failed ISO attempt may already have read the UDF volume; Clear discards it, so
    // m_volumeRead must go back to false as well.
    Clear();
    m_volumeRead = false;
    DataOffset = dataOffset;
    velDiskImage::Open(fileName);
    if (!IsOpen) return;
    RaiseLoadBegin(FileName, DriveCdRom, false);
    if (StageCancelled(StageBootRecord, nullptr)) {
      RaiseLoadEnd();
      return;
    }
  }
  MediaKind = DriveCdRom;
  const std::string isoName = FileSystemName;
  const std::string isoView = CurrentNameView();
  if (isoView == "udf") {  // chosen while the ISO side opened
    FileSystemName = isoName + " / UDF" + (UdfRevision.empty() ? std::string() : " " + UdfRevision);
    return;
  }
  // A volume that SelectNameView read during the ISO opening is not read again, which would report
  // its problems twice.
  const bool udf = m_volumeRead ? HasUdf : ReadUdfVolume();
  m_volumeRead = true;
  if (!hasIso) {
    if (StageCancelled(StageAllocationTable, nullptr) || !udf) {
      if (!udf) Clear();
      RaiseLoadEnd();
      return;
    }
    RaiseLoadEnd();
  }
  if (!udf) return;
  const std::string udfName = "UDF" + (UdfRevision.empty() ? std::string() : " " + UdfRevision);
  FileSystemName = hasIso ? isoName + " / " + udfName : udfName;
  if (!hasIso || preferred == "udf") {
    SelectUdf();
    return;
  }
  if (!preferred.empty() && preferred == isoView) return;
  // The ISO 9660 side of a bridge image may be a stub (one README saying to use a
  // UDF reader): UDF is shown first when its tree holds more files.
  std::int64_t isoFolders = 0, isoFiles = 0, udfFolders = 0, udfFiles = 0;
  // The ISO files are counted before SelectUdf, since GetRoot follows the current view.
  GetRoot()->CountEntries(isoFolders, isoFiles);
  SelectUdf();
  UdfRoot->CountEntries(udfFolders, udfFiles);
  // A tie goes to ISO 9660: one file against 40 shows UDF, five against five goes back to the ISO
  // view.
  if (udfFiles <= isoFiles) SelectNameView(isoView);
}

velDiskImageFile* velDiskImageUdf::GetRoot() { return View == ViewUdf ? UdfRoot.get() : velDiskImageIso::GetRoot(); }

std::string velDiskImageUdf::GetFileSystemName() {
  return View == ViewUdf ? "UDF" : velDiskImageIso::GetFileSystemName();
}

std::vector<NameView> velDiskImageUdf::NameViews() const {
  std::vector<NameView> views = velDiskImageIso::NameViews();
  if (HasUdf) views.push_back({"udf", "&UDF", true, false});
  return views;
}

std::string velDiskImageUdf::CurrentNameView() const {
  return View == ViewUdf ? "udf" : velDiskImageIso::CurrentNameView();
}

bool velDiskImageUdf::SelectNameView(std::string_view id) {
  if (id != "udf") return velDiskImageIso::SelectNameView(id);
  // Asked for while the ISO side opens (--view udf): the UDF volume is read now,
  // so that the ISO side's tree need not be loaded at all.
  if (m_opening && !m_volumeRead) {
    // Set before the attempt, so a failed read is not repeated here or in Open.
    m_volumeRead = true;
    if (!ReadUdfVolume()) return false;
  }
  return SelectUdf();
}

std::int64_t velDiskImageUdf::BlockOffset(std::int64_t block) {
  return View == ViewUdf ? SectorToFile(block) : velDiskImageIso::BlockOffset(block);
}

bool velDiskImageUdf::IsBlockReadable(std::int64_t block) {
  if (View != ViewUdf) return velDiskImageIso::IsBlockReadable(block);
  // The whole block must lie within the file; one that the file's end cuts short is not readable.
  return block >= 0 && block < m_udfBlocks && SectorToFile(block) + std::int64_t(m_udfBlock) <= FileSize;
}

}  // namespace vel
