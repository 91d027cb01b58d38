// VHDX: two headers and two region tables in the first 1 MiB, the newest valid
// copy of each taken; the regions hold the metadata (block size, virtual size,
// sector size, parent locator) and the block allocation table, whose payload
// entries are interleaved with one sector-bitmap entry per chunk of blocks.
// A differencing disk reads the sectors its bitmap leaves clear from its parent.
#include <array>
#include <cstring>

#include "common/Text.h"
#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

// Newest walks each pair of places by index. The headers are at 64 and 128 KiB, the region tables
// at 192 and 256 KiB.
constexpr std::int64_t kHeaderAt[2] = {64 << 10, 128 << 10};
constexpr std::int64_t kRegionTableAt[2] = {192 << 10, 256 << 10};
// This is also the length the checksum covers, and Newest compares against it to tell a header
// from a region table.
constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kRegionTableBytes = 64 << 10;
// Header, little-endian.
namespace h {
[[maybe_unused]] constexpr std::size_t Signature = 0;  // 4: "head"
[[maybe_unused]] constexpr std::size_t Checksum = 4;   // 4: CRC-32C of the 4 KiB with this field zero
constexpr std::size_t Sequence = 8;                    // 8: the newer header has the higher number
constexpr std::size_t LogGuid = 48;                    // 16: zero when the log holds nothing to replay
constexpr std::size_t Version = 66;                    // 2: 1
}  // namespace h
// Region table: "regi", checksum, entry count, then 32-byte entries (GUID, file
// offset 8, length 4, required 4).
constexpr std::size_t kRegionEntries = 16;
// What fits in 64 KiB: (65536 - 16) / 32 is 2047 whole entries. The metadata table is held to the
// same number.
constexpr std::size_t kMaxRegionEntries = 2047;
// Metadata table: "metadata", reserved 2, entry count 2, reserved 20, then 32-byte
// entries (item GUID, offset 4 from the region's start, length 4, flags 4, reserved 4).
constexpr std::size_t kMetadataEntries = 32;
constexpr std::int64_t kMaxVirtualSize = std::int64_t(64) << 40;
// The low three bits of a table entry are the state, and the bits from 20 up are the file offset
// in place. An entry of 0x500006 means state 6, fully present, at 0x500000, which is 5 MiB.
constexpr std::uint64_t kStateMask = 7;
// The values 4 and 5 have no name here; ReadPart reports them as unknown on a differencing disk.
constexpr std::uint64_t kNotPresent = 0, kUndefined = 1, kZero = 2, kUnmapped = 3, kFullyPresent = 6,
                        kPartiallyPresent = 7;
// A sector bitmap is 1 MiB whatever the block size, so this is the size of eight of them.
constexpr std::size_t kBitmapCacheBytes = 8 << 20;

using Guid = std::array<std::uint8_t, 16>;

// A GUID as written "2DC27766-F623-4200-9D64-115E9BFD4A08", in its on-disk byte
// order (the first three fields little-endian).
constexpr Guid MakeGuid(const char (&t)[37]) {
  // Setting bit 0x20 folds capitals to small letters, so 'F' and 'f' both give 15. The input must
  // be a hex digit, as nothing else is checked.
  auto hex = [](char c) { return std::uint8_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
  auto byte = [&](int at) { return std::uint8_t(hex(t[at]) << 4 | hex(t[at + 1])); };
  // The indexes step over the dashes at 8, 13, 18 and 23. The first three fields are reversed, so
  // "2DC27766" becomes 66 77 C2 2D; the last eight bytes keep their written order.
  return {byte(6),  byte(4),  byte(2),  byte(0),  byte(11), byte(9),  byte(16), byte(14),
          byte(19), byte(21), byte(24), byte(26), byte(28), byte(30), byte(32), byte(34)};
}
constexpr Guid kBatRegion = MakeGuid("2DC27766-F623-4200-9D64-115E9BFD4A08");
constexpr Guid kMetadataRegion = MakeGuid("8B7CA206-4790-4B9A-B8FE-575F050F886E");
constexpr Guid kFileParameters = MakeGuid("CAA16737-FA36-4D43-B3B6-33F0AA44E76B");
constexpr Guid kVirtualDiskSize = MakeGuid("2FA54224-CD1B-4876-B211-5DBED83BF4B8");
constexpr Guid kLogicalSectorSize = MakeGuid("8141BF1D-A96F-4709-BA47-F233A8FAAB5F");
constexpr Guid kParentLocator = MakeGuid("A8D35F2D-B30B-454D-ABF7-D3D84834AB0C");

// The pointer must have 16 readable bytes; the GUID is compared in its on-disk order, with no
// decoding.
bool IsGuid(const std::uint8_t* p, const Guid& g) { return std::memcmp(p, g.data(), g.size()) == 0; }

// CRC-32C (Castagnoli, reflected), which the headers and region tables carry.
std::uint32_t Crc32c(const std::uint8_t* p, std::size_t n) {
  // Built on the first call and kept. Initialising a local static is thread-safe in C++, so images
  // may be probed from several threads without a lock here.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0x82F63B78U : 0);
      t[i] = c;
    }
    return t;
  }();
  // Starting from all ones and inverting at the end are both part of CRC-32C. The text "123456789"
  // must give 0xE3069283, a quick check after any change.
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFU;
}

// Takes the block by value because the sum is defined with its own field as zero: the field is
// cleared in the copy and the caller's bytes stay as read. The block must have the full length
// that the checksum covers.
bool ChecksumHolds(std::vector<std::uint8_t> block) {
  const std::uint32_t stored = Le32(block.data() + 4);
  std::memset(block.data() + 4, 0, 4);
  return Crc32c(block.data(), block.size()) == stored;
}

// Resolves blocks through m_bat and, for partly present ones, through the bitmap of their chunk.
// ProbeVhdx sets it up in steps: the constructor, Load, then SetDifferencing and SetParent where
// there is a parent.
class velVhdxDisk final : public velBlockDisk {
public:
  velVhdxDisk(std::shared_ptr<velByteSource> file, std::int64_t size, std::uint32_t blockSize, std::uint32_t sector)
      : velBlockDisk(size, blockSize), m_file(std::move(file)), m_sector(sector), m_bitmaps(kBitmapCacheBytes) {
    // Blocks per chunk: a 1 MiB bitmap has 2^23 bits, one per sector. With 512-byte sectors and 32
    // MiB blocks that is 2^32 / 2^25 = 128. The product needs 64 bits. The limits ProbeVhdx sets
    // on both sizes keep the result at 16 or more, so dividing by it is defined.
    m_chunkRatio = std::uint32_t((std::uint64_t(1) << 23) * sector / blockSize);
  }

  std::string Format() const override { return m_parentName.empty() && !m_differencing ? "VHDX" : "VHDX differencing"; }
  TFacts Facts() const override {
    // A partly present block counts in full, since it has a whole block of space in the file even
    // if many of its sectors come from the parent.
    std::int64_t allocated = 0;
    for (std::int64_t i = 0; i < Blocks(); ++i) {
      const std::uint64_t state = Entry(i) & kStateMask;
      allocated += state == kFullyPresent || state == kPartiallyPresent ? UnitSize() : 0;
    }
    TFacts facts{
        TextFact("Container", "container_format", Format()), IntegerFact("Virtual size", "virtual_size", Size()),
        IntegerFact("Allocated size", "allocated_size", allocated), IntegerFact("Block size", "block_size", UnitSize()),
        IntegerFact("Logical sector size", "logical_sector_size", m_sector)};
    if (!m_parentName.empty()) {
      facts.push_back(TextFact("Parent", "parent", m_parentName));
      facts.push_back(TextFact("Parent chain", "parent_chain", ParentChain(m_parentName, m_parent)));
    }
    return facts;
  }

  // Loads payload and bitmap entries together, in their interleaved order. On false, error holds
  // the message and the disk must be dropped.
  bool Load(std::int64_t batAt, std::int64_t batBytes, const std::string& fileName, std::string& error) {
    const std::int64_t blocks = (Size() + UnitSize() - 1) / UnitSize();
    const std::int64_t chunks = (blocks + m_chunkRatio - 1) / m_chunkRatio;
    // Each chunk has its blocks and one bitmap entry. At 10 GiB with 32 MiB blocks there are 320
    // blocks and, at 128 per chunk, 3 chunks, hence 3 * 129 = 387 entries.
    const std::int64_t entries = chunks * (std::int64_t(m_chunkRatio) + 1);
    const std::int64_t wanted = std::min(entries * 8, batBytes);
    // Subtracting from the file size cannot overflow, as batAt has just been shown to lie within
    // the file. It also limits the buffer below to what the file can hold.
    if (batAt < 0 || batAt > m_file->Size() || wanted > m_file->Size() - batAt) {
      error = fileName + ": the VHDX block allocation table lies past the end of the file";
      return false;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(wanted));
    if (!ReadExact(*m_file, batAt, raw.data(), raw.size())) {
      error = fileName + ": the VHDX block allocation table cannot be read";
      return false;
    }
    m_bat.resize(raw.size() / 8);
    for (std::size_t i = 0; i < m_bat.size(); ++i) m_bat[i] = Le64(raw.data() + i * 8);
    if (std::int64_t(m_bat.size()) < entries - 1)
      AddProblem("the block allocation table has fewer entries than the virtual size needs");
    return true;
  }

  // Changes what an absent block means: zeros while off, the parent's data once on. UnitIsZero and
  // ReadPart both go by it.
  void SetDifferencing(bool on) { m_differencing = on; }
  void SetParent(std::shared_ptr<velByteSource> parent, std::string name) {
    m_parent = std::move(parent);
    m_parentName = std::move(name);
  }
  void NoteProblem(std::string text) { AddProblem(std::move(text)); }

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override;
  velByteSource* HostFile() override { return m_file.get(); }
  // A partly present block gives -1 although it has a place in the file, because some of its
  // sectors belong to the parent. So does a block that would run past the end of the file.
  std::int64_t HostOffset(std::int64_t index) override {
    const std::uint64_t e = Entry(index);
    if ((e & kStateMask) != kFullyPresent) return -1;
    const auto at = std::int64_t((e >> 20) << 20);
    return at >= 0 && at + UnitSize() <= m_file->Size() ? at : -1;
  }
  // An explicit zero state holds even over a parent. The other states without data mean zero only
  // when there is no parent to ask. This must agree with the zero case in ReadPart.
  bool UnitIsZero(std::int64_t index) override {
    const std::uint64_t state = Entry(index) & kStateMask;
    return state == kZero || (!m_differencing && state != kFullyPresent && state != kPartiallyPresent);
  }
  void FindUnreadable(std::vector<ContainerRange>& out) override {
    for (std::int64_t i = 0; i < Blocks(); ++i) {
      const std::uint64_t e = Entry(i), state = e & kStateMask;
      if (state != kFullyPresent && state != kPartiallyPresent) continue;
      const std::int64_t at = std::int64_t((e >> 20) << 20);
      // The offset is compared with the file size first, so a huge offset in an entry cannot
      // overflow a sum.
      if (at >= 0 && at <= m_file->Size() && UnitSize() <= m_file->Size() - at) continue;
      AddUnits(out, i, i);
      NoteUnreadable(i, "block " + std::to_string(i) + " lies past the end of the file");
    }
  }

private:
  std::int64_t Blocks() const { return (Size() + UnitSize() - 1) / UnitSize(); }
  // Adds one slot for each bitmap entry that lies before the block. At 128 blocks per chunk, block
  // 127 is slot 127 and block 128 is slot 129, slot 128 being the first bitmap entry. Blocks
  // beyond the table count as not present.
  std::uint64_t Entry(std::int64_t block) const {
    const std::int64_t at = block + block / m_chunkRatio;
    return at < std::int64_t(m_bat.size()) ? m_bat[std::size_t(at)] : kNotPresent;
  }
  // With no parent set the range is zeros. A partly present block can lead here even on a disk
  // that is not differencing.
  bool FromParent(std::int64_t offset, std::uint32_t size, std::uint8_t* out, std::string& reason) {
    if (!m_parent) {
      std::memset(out, 0, size);
      return true;
    }
    if (m_parent->ReadAt(offset, out, size) >= 0) return true;
    reason = "the parent " + m_parentName + " cannot be read there";
    return false;
  }

  std::shared_ptr<velByteSource> m_file;
  std::shared_ptr<velByteSource> m_parent;
  std::string m_parentName;
  bool m_differencing = false;
  std::uint32_t m_sector;
  std::uint32_t m_chunkRatio = 1;
  // Raw entries in host byte order, blocks and bitmaps mixed; Entry finds the slot of a block and
  // ReadPart that of a bitmap.
  std::vector<std::uint64_t> m_bat;
  // Keyed by chunk and not by block, as all blocks of a chunk share one bitmap.
  velUnitCache m_bitmaps;
};

// The state decides the source: this file, zeros, the parent, or sector by sector between file and
// parent. The range must lie inside one block.
bool velVhdxDisk::ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                           std::string& reason) {
  const std::int64_t virtualAt = index * UnitSize() + within;
  const std::uint64_t e = Entry(index), state = e & kStateMask;
  const std::int64_t at = std::int64_t((e >> 20) << 20);
  // Reads from this block's data and fills in reason on failure; the whole-block path and the
  // sector loop share it.
  const auto readHere = [&](std::uint32_t from, std::uint32_t count, std::uint8_t* to) {
    if (ReadExact(*m_file, at + from, to, count)) return true;
    reason = "block " + std::to_string(index) + " lies past the end of the file";
    return false;
  };
  if (state == kFullyPresent) return readHere(within, size, out);
  // The zero state is tested before the parent is considered, so a block zeroed in the child hides
  // older data in the parent.
  if (state == kZero || (!m_differencing && state != kPartiallyPresent)) {
    std::memset(out, 0, size);
    return true;
  }
  if (state == kNotPresent || state == kUndefined || state == kUnmapped)
    return FromParent(virtualAt, size, out, reason);
  if (state != kPartiallyPresent) {
    reason = "block " + std::to_string(index) + " has the unknown state " + std::to_string(state);
    return false;
  }
  // Partly here: the chunk's sector bitmap (1 MiB, bit n for its sector n, lowest bit first) says which.
  const std::int64_t chunk = index / m_chunkRatio;
  // The bitmap entry comes after the blocks of its chunk: at 128 per chunk, slot 128 for chunk 0
  // and slot 257 for chunk 1.
  const std::int64_t bitmapSlot = chunk * (std::int64_t(m_chunkRatio) + 1) + m_chunkRatio;
  const std::uint64_t b = bitmapSlot < std::int64_t(m_bat.size()) ? m_bat[std::size_t(bitmapSlot)] : 0;
  const std::vector<std::uint8_t>* bitmap = m_bitmaps.Find(chunk);
  if (!bitmap) {
    std::vector<std::uint8_t> bits(1 << 20);
    // Bitmap entries use the same state and offset layout as blocks. A slot missing from the table
    // was taken as 0, whose state fails this test, so the read ends with an error and does not
    // guess where the sectors are.
    if ((b & kStateMask) != kFullyPresent ||
        !ReadExact(*m_file, std::int64_t((b >> 20) << 20), bits.data(), bits.size())) {
      reason = "the sector bitmap of block " + std::to_string(index) + " cannot be read";
      return false;
    }
    bitmap = &m_bitmaps.Keep(chunk, std::move(bits));
  }
  // The bitmap counts sectors from the start of the chunk. With 128 blocks of 65536 sectors each,
  // block 130 is the third of its chunk and starts at bit 131072. The highest sector of a chunk is
  // bit 2^23 - 1, so the index stays inside the 1 MiB.
  const std::int64_t firstSector = (index % m_chunkRatio) * (UnitSize() / m_sector);
  for (std::uint32_t done = 0; done < size;) {
    const std::int64_t sector = firstSector + (within + done) / m_sector;
    const bool here = ((*bitmap)[std::size_t(sector / 8)] >> (sector % 8)) & 1;
    // Goes to the end of the current sector at most, so one bit settles each step. With 4096-byte
    // sectors and a start at 1000, the first step is 3096 bytes or fewer.
    const std::uint32_t n = std::min(size - done, m_sector - (within + done) % m_sector);
    if (!(here ? readHere(within + done, n, out + done) : FromParent(virtualAt + done, n, out + done, reason)))
      return false;
    done += n;
  }
  return true;
}

// The newest of the two copies whose signature and checksum hold, or -1.
int Newest(velByteSource& file, const std::int64_t (&at)[2], std::size_t bytes, const char* signature,
           std::vector<std::uint8_t>& chosen) {
  int best = -1;
  std::uint64_t bestSequence = 0;
  for (int i = 0; i < 2; ++i) {
    std::vector<std::uint8_t> copy(bytes);
    if (!ReadExact(file, at[i], copy.data(), copy.size()) || std::memcmp(copy.data(), signature, 4) != 0 ||
        !ChecksumHolds(copy))
      continue;
    // Region tables have no sequence number, so both copies get 0. The comparison below is strict,
    // so the first sound table is kept and the second serves when the first fails.
    const std::uint64_t sequence = bytes == kHeaderBytes ? Le64(copy.data() + h::Sequence) : 0;
    if (best < 0 || sequence > bestSequence) {
      best = i;
      bestSequence = sequence;
      chosen = std::move(copy);
    }
  }
  return best;
}

// Decodes the full length given and does not stop at a zero unit; the locator entries state exact
// lengths, and the keys are compared whole.
std::string Utf16Le(const std::uint8_t* p, std::size_t bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) text.push_back(char16_t(p[i] | (p[i + 1] << 8)));
  return Utf16ToUtf8(text);
}

// The parent locator's paths, in the order they are tried.
std::vector<std::string> ParentPaths(const std::vector<std::uint8_t>& item, const std::string& fileName) {
  // Two lists, so that relative paths are tried first whatever the order of the entries.
  std::vector<std::string> relative, absolute;
  // The fixed part is 20 bytes with the entry count at 18; the 12-byte entries follow. An image
  // without a locator item comes here with an empty one, and the empty result makes ProbeVhdx
  // refuse it.
  if (item.size() < 20) return {};
  const std::size_t count = Le16(item.data() + 18);
  for (std::size_t i = 0; i < count && 20 + (i + 1) * 12 <= item.size(); ++i) {
    const std::uint8_t* e = item.data() + 20 + i * 12;
    // Widened to 64 bits so that the sums in the next test cannot wrap. Offsets count from the
    // start of the item, and an entry reaching past its end is skipped by itself.
    const std::uint64_t keyAt = Le32(e), valueAt = Le32(e + 4), keyLength = Le16(e + 8), valueLength = Le16(e + 10);
    if (keyAt + keyLength > item.size() || valueAt + valueLength > item.size()) continue;
    const std::string key = Utf16Le(item.data() + keyAt, keyLength);
    std::string value = Utf16Le(item.data() + valueAt, valueLength);
    // Done before the key is looked at, since both branches search for forward slashes.
    // "C:\vm\base.vhdx" ends up as "base.vhdx" in the absolute branch.
    for (char& c : value)
      if (c == '\\') c = '/';
    if (key == "relative_path") {
      if (value.rfind("./", 0) == 0) value = value.substr(2);
      relative.push_back(Beside(fileName, value));
    } else if (key == "absolute_win32_path" || key == "volume_path") {
      // A Windows path means nothing here but its last name, looked for beside the image.
      absolute.push_back(Beside(fileName, value.substr(value.rfind('/') + 1)));
    }
  }
  relative.insert(relative.end(), absolute.begin(), absolute.end());
  return relative;
}

}  // namespace

// Works from the signature through header and region table to the metadata, and checks each before
// using what it points to. Past the signature, failures are Refused, as the file has named itself
// a VHDX.
ContainerOpen ProbeVhdx(ProbeArgs outer, const std::string& fileName) {
  std::uint8_t id[8] = {};
  if (outer->ReadAt(0, id, sizeof id) < 8 || std::memcmp(id, "vhdxfile", 8) != 0) return ContainerOpen::NotMine();
  std::vector<std::uint8_t> header, regions;
  if (Newest(*outer, kHeaderAt, kHeaderBytes, "head", header) < 0)
    return ContainerOpen::Refused(fileName + ": neither VHDX header is sound");
  if (Le16(header.data() + h::Version) != 1)
    return ContainerOpen::Refused(fileName + ": VHDX version " + std::to_string(Le16(header.data() + h::Version)) +
                                  " is not supported");
  if (Newest(*outer, kRegionTableAt, kRegionTableBytes, "regi", regions) < 0)
    return ContainerOpen::Refused(fileName + ": neither VHDX region table is sound");
  std::int64_t batAt = -1, batBytes = 0, metaAt = -1, metaBytes = 0;
  const std::size_t count = std::min<std::size_t>(Le32(regions.data() + 8), kMaxRegionEntries);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = regions.data() + kRegionEntries + i * 32;
    if (IsGuid(e, kBatRegion)) {
      batAt = std::int64_t(Le64(e + 16));
      batBytes = Le32(e + 24);
    } else if (IsGuid(e, kMetadataRegion)) {
      metaAt = std::int64_t(Le64(e + 16));
      metaBytes = Le32(e + 24);
    } else if (Le32(e + 28) & 1) {
      return ContainerOpen::Refused(fileName + ": the VHDX image needs a region Vellicor does not know");
    }
  }
  // The first two tests catch a missing region as well as an offset too large for a signed value.
  // 64 bytes are the table's head and one entry; the upper bound limits the allocation that
  // follows.
  if (batAt < 0 || metaAt < 0 || metaBytes < 64 || metaBytes > (64 << 20))
    return ContainerOpen::Refused(fileName + ": the VHDX region table lacks the allocation table or the metadata");
  std::vector<std::uint8_t> meta(static_cast<std::size_t>(metaBytes));
  if (!ReadExact(*outer, metaAt, meta.data(), meta.size()) || std::memcmp(meta.data(), "metadata", 8) != 0)
    return ContainerOpen::Refused(fileName + ": the VHDX metadata cannot be read");
  // The starting values settle what a missing item does: block size and virtual size stay 0 and
  // are refused below, while a missing sector size means 512.
  std::uint32_t blockSize = 0, flags = 0, sector = 512;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> locator;
  const std::size_t items = std::min<std::size_t>(Le16(meta.data() + 10), kMaxRegionEntries);
  for (std::size_t i = 0; i < items && kMetadataEntries + (i + 1) * 32 <= meta.size(); ++i) {
    const std::uint8_t* e = meta.data() + kMetadataEntries + i * 32;
    // Item offsets count from the start of the metadata region. They are held in 64 bits, so the
    // sum cannot wrap before it is compared with the size.
    const std::uint64_t at = Le32(e + 16), length = Le32(e + 20);
    if (at + length > meta.size()) continue;
    const std::uint8_t* v = meta.data() + at;
    if (IsGuid(e, kFileParameters) && length >= 8) {
      blockSize = Le32(v);
      flags = Le32(v + 4);
    } else if (IsGuid(e, kVirtualDiskSize) && length >= 8) {
      size = Le64(v);
    } else if (IsGuid(e, kLogicalSectorSize) && length >= 4) {
      sector = Le32(v);
    } else if (IsGuid(e, kParentLocator)) {
      locator.assign(v, v + length);
    }
  }
  // Must come before the disk is built, whose constructor divides by the block size. These limits
  // also make a block a whole number of sectors and a chunk a whole number of blocks.
  if (blockSize < (1u << 20) || blockSize > (256u << 20) || (blockSize & (blockSize - 1)) != 0 ||
      (sector != 512 && sector != 4096))
    return ContainerOpen::Refused(fileName + ": the VHDX block or sector size is impossible");
  if (size == 0 || size > std::uint64_t(kMaxVirtualSize))
    return ContainerOpen::Refused(fileName + ": the VHDX virtual size is impossible");
  auto disk = std::make_shared<velVhdxDisk>(outer, std::int64_t(size), blockSize, sector);
  std::string error;
  if (!disk->Load(batAt, batBytes, fileName, error)) return ContainerOpen::Refused(error);
  static constexpr std::uint8_t kNoGuid[16] = {};
  if (std::memcmp(header.data() + h::LogGuid, kNoGuid, 16) != 0)
    disk->NoteProblem("the log is not empty: the disk is read as it stands, the log not replayed");
  // The locator is consulted only when this flag is set, so one left in an ordinary disk has no
  // effect.
  if (flags & 2) {  // has a parent
    disk->SetDifferencing(true);
    const std::vector<std::string> paths = ParentPaths(locator, fileName);
    if (paths.empty()) return ContainerOpen::Refused(fileName + ": the differencing disk names no parent");
    bool found = false;
    for (const std::string& path : paths) {
      ContainerStack stack = OpenDiskFile(path);
      if (stack.Disk) {
        disk->SetParent(stack.Disk, path);
        found = true;
        break;
      }
      // A path that could not be opened passes on to the next. A parent that was opened but cannot
      // be read stops the search, so its own error reaches the user.
      if (!stack.OpenFailed)
        return ContainerOpen::Refused(fileName + ": its parent " + path + " cannot be read (" + stack.Error + ")");
    }
    if (!found) return ContainerOpen::Refused(fileName + ": its parent disk " + paths.front() + " cannot be found");
  }
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
