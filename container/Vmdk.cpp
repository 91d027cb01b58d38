// VMDK: a text descriptor lists the disk's extents in order (FLAT pieces of a
// plain disk, SPARSE extents with their own grain tables, ZERO runs); a hosted
// sparse file embeds its descriptor and is its own only extent. A sparse extent
// maps grains through a grain directory and grain tables; streamOptimized ones
// hold compressed grains and keep their directory in a footer at the end.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

// Sparse extent header, little-endian; sizes and offsets in 512-byte sectors.
namespace k {
constexpr std::size_t Magic = 0;              // 4: "KDMV"
constexpr std::size_t Version = 4;            // 4: 1, 2 or 3
constexpr std::size_t Flags = 8;              // 4
constexpr std::size_t Capacity = 12;          // 8
constexpr std::size_t GrainSize = 20;         // 8
constexpr std::size_t DescriptorOffset = 28;  // 8
constexpr std::size_t DescriptorSize = 36;    // 8
constexpr std::size_t GtesPerGt = 44;         // 4: usually 512
constexpr std::size_t GdOffset = 56;          // 8: all ones in a stream's header: see its footer
constexpr std::size_t Compression = 77;       // 2: 1 deflate
constexpr std::size_t Bytes = 512;
}  // namespace k
// Bit 16 of the header's Flags. Load keeps it in m_compressed, and OpenSparse looks at the
// Compression field only when it is set.
constexpr std::uint32_t kCompressedGrains = 1u << 16;
constexpr std::uint64_t kGdAtEnd = ~std::uint64_t(0);
// 2^48 bytes, or 2^39 sectors. Sector counts are compared with this limit before they are
// multiplied by 512, so the products fit a signed 64-bit integer.
constexpr std::int64_t kMaxVirtualSize = std::int64_t(1) << 48;
constexpr std::int64_t kMaxDescriptorBytes = 1 << 20;
constexpr std::size_t kMaxExtents = 4096;
// For scale, a table of 512 entries takes 2048 bytes, so 16 MiB is 8192 tables; with 64 KiB grains
// each table maps 32 MiB of disk, 256 GiB in all.
constexpr std::size_t kTableCacheBytes = 16 << 20;
constexpr std::size_t kGrainCacheBytes = 16 << 20;

// One sparse file served grain by grain: the base class's unit is the grain. Load must succeed
// before the first read, because an empty directory makes each grain look unallocated and reads
// would quietly give zeros or the parent's bytes.
class velVmdkSparse final : public velBlockDisk {
public:
  velVmdkSparse(std::shared_ptr<velByteSource> file, std::string name, std::int64_t size, std::uint32_t grainBytes)
      : velBlockDisk(size, grainBytes),
        m_file(std::move(file)),
        m_name(std::move(name)),
        m_tables(kTableCacheBytes),
        m_grains(kGrainCacheBytes) {}
  std::string Format() const override { return "VMDK sparse extent"; }
  // The parent's bytes for unallocated grains, this extent starting at base of it.
  void SetParent(std::shared_ptr<velByteSource> parent, std::int64_t base) {
    // A null parent is valid and means unallocated grains read as zeros. The base is in bytes:
    // FromDescriptor passes the start of the extent within the disk, ProbeVmdk passes 0.
    m_parent = std::move(parent);
    m_base = base;
  }
  bool Load(const std::uint8_t* h, std::string& error);
  // The size of the whole file, headers and tables included, not a count of allocated grains.
  std::int64_t Allocated() const { return m_file->Size(); }

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override;
  void FindUnreadable(std::vector<ContainerRange>& out) override;
  // Answers from memory alone and never touches the file. True is a promise that the grain reads
  // as zeros; false may only mean that its table is not cached yet.
  bool UnitIsZero(std::int64_t index) override {
    const std::uint64_t table = std::uint64_t(index) / m_gtes;
    // Without a grain table none of its grains is allocated, so they are zeros unless a parent
    // supplies their bytes.
    if (table >= m_directory.size() || m_directory[table] == 0) return !m_parent;
    const std::vector<std::uint8_t>* gt = m_tables.Find(std::int64_t(table));
    if (!gt) return false;  // not read yet: read it with the data
    const std::uint32_t grain = Le32(gt->data() + (std::uint64_t(index) % m_gtes) * 4);
    // Entry 1 is zeros even over a parent, while entry 0 lets the parent show through.
    return grain == 1 || (grain == 0 && !m_parent);
  }

private:
  std::shared_ptr<velByteSource> m_file;
  std::string m_name;
  std::shared_ptr<velByteSource> m_parent;
  std::int64_t m_base = 0;
  bool m_compressed = false;
  // Entries in one grain table. Grain numbers are divided by it, so Load refuses 0.
  std::uint32_t m_gtes = 512;
  // The sector of each grain table in the file; 0 where a whole table is absent.
  std::vector<std::uint32_t> m_directory;
  // Grain tables as raw little-endian bytes, keyed by table number and filled by ReadPart as they
  // are needed.
  velUnitCache m_tables;
  // Whole inflated grains keyed by grain number. Plain grains never enter it, since ReadPart reads
  // those straight from the file.
  velUnitCache m_grains;
};

// Reads the grain directory only; the tables it points to are left to ReadPart. The header h must
// hold k::Bytes bytes whose magic, capacity and grain size OpenSparse has already checked, since
// the directory's length is computed from them.
bool velVmdkSparse::Load(const std::uint8_t* h, std::string& error) {
  m_compressed = (Le32(h + k::Flags) & kCompressedGrains) != 0;
  m_gtes = Le32(h + k::GtesPerGt);
  // Zero would divide by zero below, and the upper limit keeps one table to 256 KiB of memory.
  if (m_gtes == 0 || m_gtes > 65536) {
    error = m_name + ": the VMDK grain table size " + std::to_string(m_gtes) + " is impossible";
    return false;
  }
  std::uint64_t gdAt = Le64(h + k::GdOffset);
  if (gdAt == kGdAtEnd) {
    // A stream: the footer's copy of the header, 1024 bytes before the end, holds it.
    std::uint8_t footer[k::Bytes];
    // At least 1536 bytes puts the footer at offset 512 or later, so the header cannot be taken
    // for its own footer. A footer that again says the directory is elsewhere is refused, as there
    // is nowhere further to look.
    if (m_file->Size() < 1536 || !ReadExact(*m_file, m_file->Size() - 1024, footer, sizeof footer) ||
        std::memcmp(footer, "KDMV", 4) != 0 || Le64(footer + k::GdOffset) == kGdAtEnd) {
      error = m_name + ": the VMDK stream has no footer with its grain directory";
      return false;
    }
    gdAt = Le64(footer + k::GdOffset);
  }
  // Both divisions round up so that a partial last grain and a partial last table still count. A 1
  // GiB disk with 64 KiB grains has 16384 grains and, at 512 per table, 32 directory entries; one
  // more sector makes 16385 grains and 33 entries.
  const std::uint64_t grains = (std::uint64_t(Size()) + UnitSize() - 1) / UnitSize();
  const std::uint64_t entries = (grains + m_gtes - 1) / m_gtes;
  const auto fileSize = std::uint64_t(m_file->Size());
  // The sector is compared first, so that gdAt * 512 cannot overflow and the subtraction cannot go
  // below zero. Testing the directory's length against the file also bounds the buffer allocated
  // next, whatever capacity the header claims.
  if (gdAt > fileSize / 512 || entries * 4 > fileSize - gdAt * 512) {
    error = m_name + ": the VMDK grain directory lies past the end of the file";
    return false;
  }
  std::vector<std::uint8_t> raw(entries * 4);
  if (!ReadExact(*m_file, std::int64_t(gdAt * 512), raw.data(), raw.size())) {
    error = m_name + ": the VMDK grain directory cannot be read";
    return false;
  }
  m_directory.resize(entries);
  for (std::size_t i = 0; i < entries; ++i) m_directory[i] = Le32(raw.data() + i * 4);
  return true;
}

// Finds damage without reading any grain data: it checks that each table can be read and that each
// grain it lists starts and fits within the file. Each range added to out goes with a noted
// reason. Tables are read into a local buffer, not through m_tables, so the scan leaves the cache
// as it was.
void velVmdkSparse::FindUnreadable(std::vector<ContainerRange>& out) {
  // Every grain table lies in the file, so reading them all reads no more than it holds.
  const std::int64_t fileSize = m_file->Size();
  std::vector<std::uint8_t> gt(std::size_t(m_gtes) * 4);
  for (std::size_t t = 0; t < m_directory.size(); ++t) {
    // No table means nothing of these grains is stored here, so nothing can be cut off.
    if (m_directory[t] == 0) continue;
    const auto first = std::int64_t(t) * m_gtes;
    if (!ReadExact(*m_file, std::int64_t(m_directory[t]) * 512, gt.data(), gt.size())) {
      // Losing one table loses all its grains: with 512 entries and 64 KiB grains, 32 MiB of the
      // disk.
      AddUnits(out, first, first + m_gtes - 1);
      NoteUnreadable(first, "the grain table of grain " + std::to_string(first) + " lies past the end of " + m_name);
      continue;
    }
    for (std::uint32_t j = 0; j < m_gtes; ++j) {
      const std::int64_t at = std::int64_t(Le32(gt.data() + std::size_t(j) * 4)) * 512;
      // Entries 0 and 1 become 0 and 512 here and point to no data. A plain grain must fit whole:
      // in a 1048576-byte file a 64 KiB grain at sector 1920 ends exactly at the end and passes,
      // at sector 1921 it is reported. For a compressed grain only its 12-byte head is checked;
      // ReadPart checks the length stored there.
      if (at <= 512 || at + (m_compressed ? 12 : std::int64_t(UnitSize())) <= fileSize) continue;
      AddUnits(out, first + j, first + j);
      NoteUnreadable(first + j, "grain " + std::to_string(first + j) + " lies past the end of " + m_name);
    }
  }
}

// Copies size bytes from position within of one grain, going from directory to table to grain
// entry. The range must stay inside the grain, because the copy from an inflated grain has no
// check of its own. On failure it returns false with reason set.
bool velVmdkSparse::ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                             std::string& reason) {
  // With 512 entries per table, grain 1000 is entry 488 of table 1, at byte 1952 of that table.
  const std::uint64_t table = std::uint64_t(index) / m_gtes;
  // Stays 0 when the directory has no table for this grain, which sends it down the unallocated
  // path below.
  std::uint32_t grain = 0;
  if (table < m_directory.size() && m_directory[table] != 0) {
    const std::vector<std::uint8_t>* gt = m_tables.Find(std::int64_t(table));
    if (!gt) {
      std::vector<std::uint8_t> bytes(std::size_t(m_gtes) * 4);
      if (!ReadExact(*m_file, std::int64_t(m_directory[table]) * 512, bytes.data(), bytes.size())) {
        reason = "the grain table of grain " + std::to_string(index) + " lies past the end of " + m_name;
        return false;
      }
      // Kept only after a full read, so a table that failed to read is tried again next time
      // instead of being served from the cache.
      gt = &m_tables.Keep(std::int64_t(table), std::move(bytes));
    }
    // The entry is copied out at once, so nothing later depends on the table staying in the cache.
    grain = Le32(gt->data() + (std::uint64_t(index) % m_gtes) * 4);
  }
  if (grain == 0) {  // unallocated: the parent's, or zeros
    if (!m_parent) {
      std::memset(out, 0, size);
      return true;
    }
    // The same place on the parent: an extent starting at 1 MiB, grain 3 of 64 KiB and within 512
    // give 1048576 + 196608 + 512 = 1245696. Only a negative result counts as a failure.
    if (m_parent->ReadAt(m_base + index * UnitSize() + within, out, size) >= 0) return true;
    reason = "the parent disk cannot be read there";
    return false;
  }
  // This hides whatever the parent holds there, which is how a child disk can blank data without
  // storing a grain.
  if (grain == 1) {  // a grain written as zeros
    std::memset(out, 0, size);
    return true;
  }
  // Widened before multiplying: a 32-bit sector number can reach almost 2 TiB in bytes.
  const std::int64_t at = std::int64_t(grain) * 512;
  // Plain grains can be entered anywhere, so only the bytes asked for are read.
  if (!m_compressed) {
    if (ReadExact(*m_file, at + within, out, size)) return true;
    reason = "grain " + std::to_string(index) + " lies past the end of " + m_name;
    return false;
  }
  // Deflated data cannot be entered in the middle, so a grain is inflated whole and kept; small
  // reads that follow in the same grain then cost one copy each.
  if (const auto* kept = m_grains.Find(index)) {
    std::memcpy(out, kept->data() + within, size);
    return true;
  }
  // A compressed grain: its disk sector (8), its compressed length (4), then zlib data.
  std::uint8_t head[12];
  if (!ReadExact(*m_file, at, head, sizeof head)) {
    reason = "grain " + std::to_string(index) + " lies past the end of " + m_name;
    return false;
  }
  const std::uint32_t length = Le32(head + 8);
  // The length comes from the file, so it is bounded before a buffer of that size is allocated.
  // For a 64 KiB grain the limit is 135168 bytes, which leaves room for data that grew when
  // compressed.
  if (length == 0 || length > 2 * UnitSize() + 4096 || at + 12 + std::int64_t(length) > m_file->Size()) {
    reason = "grain " + std::to_string(index) + " has an impossible length";
    return false;
  }
  // The output buffer is a full grain of zeros, so a stream that ends well but short leaves the
  // rest of the grain zero.
  std::vector<std::uint8_t> packed(length), bytes(UnitSize());
  // Goes in as the room in the output buffer and comes back as the number of bytes inflated.
  uLongf produced = bytes.size();
  if (!ReadExact(*m_file, at + 12, packed.data(), length) ||
      (uncompress(bytes.data(), &produced, packed.data(), length) != Z_OK && produced != bytes.size())) {
    reason = "grain " + std::to_string(index) + " does not inflate";
    return false;
  }
  // The buffer has been moved into the cache, so the copy must be made from the reference that
  // Keep returns.
  const auto& kept = m_grains.Keep(index, std::move(bytes));
  std::memcpy(out, kept.data() + within, size);
  return true;
}

// One extent of the descriptor: its sectors of the disk and where they come from.
struct Extent {
  // Extents are held in ascending order, each starting where the one before ends; the binary
  // search in velVmdkDisk::ReadAt depends on it.
  std::int64_t Start = 0;  // bytes into the disk
  // The length the disk gives this extent, which may differ from the size of its source.
  std::int64_t Bytes = 0;
  std::shared_ptr<velByteSource> Source;  // null: zeros (ZERO), or missing when Missing is set
  std::int64_t Offset = 0;                // bytes into Source
  std::string Missing;                    // the file that could not be opened
};

// Joins the extents into one disk by translating disk offsets to offsets in each source. A missing
// file does not stop the disk from opening: its span fails to read and is listed as unreadable.
class velVmdkDisk final : public velContainerDisk {
public:
  // The extents must be sorted by Start and size must be their total. A grainBytes of 0 means no
  // sparse extent, and Facts then leaves the grain size out.
  velVmdkDisk(std::string type, std::vector<Extent> extents, std::int64_t size, std::string parent,
              std::vector<std::string> problems, std::int64_t grainBytes)
      : m_type(std::move(type)),
        m_extents(std::move(extents)),
        m_size(size),
        m_parent(std::move(parent)),
        m_problems(std::move(problems)),
        m_grain(grainBytes) {}

  std::string Format() const override { return "VMDK " + m_type; }
  std::int64_t Size() const override { return m_size; }
  std::vector<std::string> Problems() const override { return m_problems; }
  TFacts Facts() const override {
    TFacts facts{TextFact("Container", "container_format", Format()),
                 IntegerFact("Virtual size", "virtual_size", m_size),
                 IntegerFact("Extents", "extents", m_extents.size())};
    if (m_grain > 0) facts.push_back(IntegerFact("Grain size", "grain_size", m_grain));
    if (!m_parent.empty()) facts.push_back(TextFact("Parent", "parent", m_parent));
    return facts;
  }
  int Fd() const override {
    // One flat extent from its file's start is that file's bytes.
    return m_extents.size() == 1 && m_extents[0].Source && m_extents[0].Offset == 0 && !m_sparseOnly
               ? m_extents[0].Source->Fd()
               : -1;
  }
  // Makes Fd answer -1 for a hosted sparse file. Its only extent also starts at offset 0, but the
  // bytes of the file are headers, tables and scattered grains, not the disk's bytes in order.
  void SetSparse() { m_sparseOnly = true; }

  // Returns the number of bytes inside the disk, 0 at or past its end, and -1 for a negative
  // offset or when any extent touched fails. After a failure it goes on with the remaining
  // extents, so their bytes still reach the buffer.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Cleared up front so that ZERO extents, missing ones and the part past the disk's end need no
    // handling of their own.
    std::memset(out, 0, size);
    if (offset < 0) return -1;
    if (offset >= m_size) return 0;
    const std::int64_t end = std::min<std::int64_t>(m_size, offset + std::int64_t(size));
    bool failed = false;
    // Finds the first extent starting after offset, then steps back to the one that holds it. With
    // starts 0, 1000 and 3000, offset 1500 finds 3000 and steps back to 1000.
    auto it = std::upper_bound(m_extents.begin(), m_extents.end(), offset,
                               [](std::int64_t o, const Extent& e) { return o < e.Start; });
    if (it != m_extents.begin()) --it;
    for (std::int64_t at = offset; at < end && it != m_extents.end(); ++it) {
      const std::int64_t from = std::max(at, it->Start);
      const std::int64_t to = std::min(end, it->Start + it->Bytes);
      if (to <= from) continue;
      if (it->Source) {
        // For an extent at 1 MiB with Offset 512, disk offset 1 MiB + 4096 is read at 4608 of its
        // source.
        if (it->Source->ReadAt(it->Offset + (from - it->Start), out + (from - offset), std::size_t(to - from)) < 0)
          failed = true;
      } else if (!it->Missing.empty()) {
        failed = true;
      }
      at = to;
    }
    return failed ? -1 : end - offset;
  }

  // True only if every extent the range touches is known to be zeros; false means not known, not
  // that data is there.
  bool KnownZero(std::int64_t offset, std::int64_t size) override {
    for (const Extent& e : m_extents) {
      const std::int64_t from = std::max(offset, e.Start), to = std::min(offset + size, e.Start + e.Bytes);
      if (to <= from) continue;
      // Must come before the test for a null Source, since a missing extent has none either and
      // would pass for a ZERO one.
      if (!e.Missing.empty()) return false;
      if (!e.Source) continue;  // a ZERO extent
      // A source that is not a container disk cannot answer the question, so its bytes are taken
      // as data.
      auto* inner = dynamic_cast<velContainerDisk*>(e.Source.get());
      if (!inner || !inner->KnownZero(e.Offset + from - e.Start, to - from)) return false;
    }
    return true;
  }

  // Collects three kinds of loss: extents whose file is missing, ranges a container source reports
  // about itself, and flat files shorter than the descriptor says.
  std::vector<ContainerRange> UnreadableRanges() override {
    std::vector<ContainerRange> ranges;
    for (const Extent& e : m_extents) {
      if (!e.Missing.empty()) ranges.push_back({e.Start, e.Bytes});
      if (auto* inner = dynamic_cast<velContainerDisk*>(e.Source.get()))
        for (const ContainerRange& r : inner->UnreadableRanges())
          if (r.Start < e.Bytes) ranges.push_back({e.Start + r.Start, std::min(r.Size, e.Bytes - r.Start)});
      if (e.Source && !dynamic_cast<velContainerDisk*>(e.Source.get()) && e.Offset + e.Bytes > e.Source->Size()) {
        // An extent of 512000 bytes over a file of 500000 loses its last 12000. When Offset itself
        // lies past the file's end, the maximum makes this 0 and the whole extent is lost.
        const std::int64_t have = std::max<std::int64_t>(0, e.Source->Size() - e.Offset);
        ranges.push_back({e.Start + have, e.Bytes - have});
      }
    }
    return JoinRanges(std::move(ranges));
  }

  // Gives the reason of the first extent in disk order that has one for the range, or an empty
  // string when none does.
  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override {
    for (const Extent& e : m_extents) {
      if (e.Start >= offset + size || e.Start + e.Bytes <= offset) continue;
      if (!e.Missing.empty()) return "the extent " + e.Missing + " is missing";
      if (e.Source) {
        const std::int64_t from = std::max(offset, e.Start), to = std::min(offset + size, e.Start + e.Bytes);
        if (std::string why = e.Source->UnreadableReason(e.Offset + from - e.Start, to - from); !why.empty())
          return why;
      }
    }
    return {};
  }

private:
  std::string m_type;
  std::vector<Extent> m_extents;
  std::int64_t m_size;
  std::string m_parent;
  std::vector<std::string> m_problems;
  std::int64_t m_grain;
  bool m_sparseOnly = false;
};

// A descriptor value, unquoted: createType="monolithicSparse".
std::string Value(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    // Blanks are dropped from the name so that "createType = x" matches as well as "createType=x".
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; }), name.end());
    if (name != key) continue;
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(" \t\""));
    // The carriage return is there for files with Windows line ends. When nothing is left,
    // find_last_not_of gives npos, and npos + 1 wraps to 0, which erases from the start and does
    // no harm.
    value.erase(value.find_last_not_of(" \t\"\r") + 1);
    return value;
  }
  return {};
}

// A sparse extent file: its header checked and its tables read.
std::shared_ptr<velVmdkSparse> OpenSparse(const std::shared_ptr<velByteSource>& file, const std::string& name,
                                          std::string& error) {
  std::uint8_t h[k::Bytes];
  if (!ReadExact(*file, 0, h, sizeof h) || std::memcmp(h + k::Magic, "KDMV", 4) != 0) {
    error = name + ": not a VMDK sparse extent";
    return nullptr;
  }
  const std::uint32_t version = Le32(h + k::Version);
  const std::uint64_t capacity = Le64(h + k::Capacity), grain = Le64(h + k::GrainSize);
  if (version < 1 || version > 3) {
    error = name + ": VMDK version " + std::to_string(version) + " is not supported";
    return nullptr;
  }
  // A grain is a power of two from 1 to 2048 sectors, 512 bytes to 1 MiB. The mask test gives 128
  // & 127 = 0, which passes, and 96 & 95 = 64, which is refused.
  if (capacity > std::uint64_t(kMaxVirtualSize / 512) || grain < 1 || grain > 2048 || (grain & (grain - 1)) != 0) {
    error = name + ": the VMDK capacity or grain size is impossible";
    return nullptr;
  }
  if ((Le32(h + k::Flags) & kCompressedGrains) && Le16(h + k::Compression) != 1) {
    error = name + ": the VMDK compression method " + std::to_string(Le16(h + k::Compression)) + " is not known";
    return nullptr;
  }
  auto sparse = std::make_shared<velVmdkSparse>(file, name, std::int64_t(capacity * 512), std::uint32_t(grain * 512));
  if (!sparse->Load(h, error)) return nullptr;
  return sparse;
}

// The parent a descriptor names, opened; or an error naming the file looked for.
bool OpenParent(const std::string& descriptor, const std::string& fileName, std::shared_ptr<velByteSource>& parent,
                std::string& parentName, std::string& error) {
  const std::string cid = Value(descriptor, "parentCID");
  const std::string hint = Value(descriptor, "parentFileNameHint");
  // A parentCID of ffffffff is the format's mark for a disk without a parent.
  if (cid.empty() || cid == "ffffffff" || hint.empty()) return true;
  parentName = Beside(fileName, hint);
  ContainerStack stack = OpenDiskFile(parentName);
  if (!stack.Disk) {
    error = stack.OpenFailed ? fileName + ": its parent disk " + parentName + " cannot be found"
                             : fileName + ": its parent " + parentName + " cannot be read (" + stack.Error + ")";
    return false;
  }
  parent = stack.Disk;
  return true;
}

// The parent is opened first because each sparse extent is given it as it is built. A file that
// cannot be opened becomes a problem on a disk that still opens, while a damaged sparse file, an
// unknown type or an impossible size refuses the whole disk.
ContainerOpen FromDescriptor(const std::string& text, const std::string& fileName) {
  std::shared_ptr<velByteSource> parent;
  std::string parentName, error;
  if (!OpenParent(text, fileName, parent, parentName, error)) return ContainerOpen::Refused(error);
  std::vector<Extent> extents;
  std::vector<std::string> problems;
  // The running total at is where the next extent starts, and after the loop it is the size of the
  // disk.
  std::int64_t at = 0, grain = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line) && extents.size() < kMaxExtents;) {
    // RW 4192256 SPARSE "disk-s001.vmdk" [offset]
    std::istringstream words(line);
    std::string access, type;
    std::int64_t sectors = 0;
    // This also skips the descriptor's other lines: in "version=1" the whole text is one word and
    // no sector count follows.
    if (!(words >> access >> sectors >> type) || (access != "RW" && access != "RDONLY" && access != "NOACCESS"))
      continue;
    // The count is bounded before it is multiplied, so neither the product nor the running total
    // can overflow.
    if (sectors <= 0 || sectors > kMaxVirtualSize / 512 || at + sectors * 512 > kMaxVirtualSize)
      return ContainerOpen::Refused(fileName + ": a VMDK extent has an impossible size");
    std::string rest;
    std::getline(words, rest);
    // Without a quote q1 is npos, q1 + 1 wraps to 0 and the second search fails too, which leaves
    // the name empty.
    const std::size_t q1 = rest.find('"'), q2 = rest.find('"', q1 + 1);
    const std::string name = q1 == std::string::npos || q2 == std::string::npos ? "" : rest.substr(q1 + 1, q2 - q1 - 1);
    std::int64_t offset = 0;
    // A missing or unreadable number leaves the offset at 0.
    if (q2 != std::string::npos) std::istringstream(rest.substr(q2 + 1)) >> offset;
    Extent e{at, sectors * 512, nullptr, 0, {}};
    if (type == "ZERO") {
      e.Source = nullptr;
    } else if (type == "FLAT" || type == "VMFS" || type == "SPARSE" || type == "VMFSSPARSE") {
      const std::string path = Beside(fileName, name);
      int errorNumber = 0;
      std::shared_ptr<velByteSource> file = name.empty() ? nullptr : OpenFileSource(path, &errorNumber);
      if (!file) {
        // Must never be empty, even for an extent without a name: a null Source with an empty
        // Missing would be read as a run of zeros.
        e.Missing = name.empty() ? "(unnamed)" : name;
        problems.push_back("the extent " + e.Missing + " is missing");
      } else if (type == "FLAT" || type == "VMFS") {
        e.Source = file;
        e.Offset = std::max<std::int64_t>(0, offset) * 512;
      } else {
        std::shared_ptr<velVmdkSparse> sparse = OpenSparse(file, path, error);
        if (!sparse) return ContainerOpen::Refused(error);
        // The extent covers the parent from the same disk offset, so its own start is the base.
        sparse->SetParent(parent, at);
        // With several sparse extents the last one's grain size is the one reported.
        grain = sparse->UnitSize();
        e.Source = sparse;
      }
    } else {
      return ContainerOpen::Refused(fileName + ": the VMDK extent type " + type + " is not supported");
    }
    extents.push_back(std::move(e));
    at += sectors * 512;
  }
  if (extents.empty()) return ContainerOpen::Refused(fileName + ": the VMDK descriptor lists no extents");
  std::string type = Value(text, "createType");
  if (type.empty()) type = "disk";
  return ContainerOpen::Opened(
      std::make_shared<velVmdkDisk>(type, std::move(extents), at, parentName, std::move(problems), grain));
}

}  // namespace

// Declines with NotMine when neither signature is there; once one matches, any trouble is reported
// as Refused with its reason.
ContainerOpen ProbeVmdk(ProbeArgs outer, const std::string& fileName) {
  std::uint8_t h[k::Bytes] = {};
  // 21 is the length of the text signature, so a shorter file, or one that fails to read, is not
  // claimed. A file shorter than the header leaves the rest of h zero.
  if (outer->ReadAt(0, h, sizeof h) < 21) return ContainerOpen::NotMine();
  if (std::memcmp(h, "# Disk DescriptorFile", 21) == 0) {
    // Checked before the whole file is taken into memory as text.
    if (outer->Size() > kMaxDescriptorBytes)
      return ContainerOpen::Refused(fileName + ": the VMDK descriptor is larger than 1 MiB");
    std::string text(std::size_t(outer->Size()), '\0');
    if (!ReadExact(*outer, 0, text.data(), text.size()))
      return ContainerOpen::Refused(fileName + ": the VMDK descriptor cannot be read");
    return FromDescriptor(text, fileName);
  }
  if (std::memcmp(h + k::Magic, "KDMV", 4) != 0) return ContainerOpen::NotMine();
  std::string error;
  std::shared_ptr<velVmdkSparse> sparse = OpenSparse(outer, fileName, error);
  if (!sparse) return ContainerOpen::Refused(error);
  // The embedded descriptor names the disk's type and its parent.
  std::string descriptor;
  const std::uint64_t at = Le64(h + k::DescriptorOffset), sectors = Le64(h + k::DescriptorSize);
  if (at != 0 && sectors != 0 && sectors * 512 <= std::uint64_t(kMaxDescriptorBytes)) {
    descriptor.assign(sectors * 512, '\0');
    if (!ReadExact(*outer, std::int64_t(at * 512), descriptor.data(), descriptor.size())) descriptor.clear();
    // The descriptor's area is a whole number of sectors, so the text is cut at its first zero
    // byte.
    descriptor.resize(std::strlen(descriptor.c_str()));
  }
  std::shared_ptr<velByteSource> parent;
  std::string parentName;
  if (!OpenParent(descriptor, fileName, parent, parentName, error)) return ContainerOpen::Refused(error);
  // The only extent covers the disk from its start, so grains map to the same offsets in the
  // parent.
  sparse->SetParent(parent, 0);
  std::string type = Value(descriptor, "createType");
  if (type.empty()) type = "sparse";
  const std::int64_t size = sparse->Size();
  const std::int64_t grain = sparse->UnitSize();
  std::vector<std::string> problems = sparse->Problems();
  auto disk = std::make_shared<velVmdkDisk>(type, std::vector<Extent>{Extent{0, size, sparse, 0, {}}}, size, parentName,
                                            std::move(problems), grain);
  disk->SetSparse();
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
