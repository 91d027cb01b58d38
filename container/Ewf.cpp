// EWF (E01) evidence files: one or more segment files (.E01, .E02, ...), each a
// file header and a chain of sections. The volume section gives the chunk and
// sector sizes; each table section lists where its chunks lie (relative to a
// base offset) and whether they are zlib-compressed; uncompressed chunks carry an
// Adler-32 after their data. The hash section keeps the MD5 of the whole disk.
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>

#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

constexpr std::uint8_t kSignature[8] = {'E', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00};
constexpr std::size_t kFileHeaderBytes = 13;  // signature 8, fields start 1, segment number 2 (LE), end 2
// Section descriptor: type (16, NUL-padded), next section's offset in the file (8),
// section size (8), padding (40), Adler-32 of the 72 bytes before it (4).
constexpr std::size_t kSectionBytes = 76;
// Volume (or disk, data) section: media type (1), 3 unknown, chunk count (4),
// sectors per chunk (4), bytes per sector (4), sector count (8).
namespace vol {
constexpr std::size_t Chunks = 4;
constexpr std::size_t SectorsPerChunk = 8;
constexpr std::size_t BytesPerSector = 12;
constexpr std::size_t Sectors = 16;
}  // namespace vol
// Table section: entry count (4), padding (4), base offset (8), padding (4), Adler-32 (4), then entries.
constexpr std::size_t kTableHeaderBytes = 24;
constexpr std::uint32_t kCompressedChunk = 0x80000000U;
constexpr int kMaxSegments = 99 + 26 * 26;
constexpr int kMaxSections = 1 << 20;
constexpr std::uint32_t kMaxTableEntries = 1 << 20;
constexpr std::size_t kChunkCacheBytes = 32 << 20;

struct Chunk {
  int Segment = -1;  // -1: no table lists it
  std::int64_t At = 0;
  std::int64_t Bytes = 0;  // stored bytes (with the checksum of an uncompressed chunk)
  bool Compressed = false;
};

// The name of segment n (1 based): E01..E99, then EAA..EZZ, keeping the case of the first.
std::string SegmentName(const std::string& first, int n) {
  std::string name = first;
  const bool lower = name[name.size() - 3] == 'e';
  std::string suffix;
  if (n <= 99) {
    suffix = std::string(1, 'E') + char('0' + n / 10) + char('0' + n % 10);
  } else {
    const int k = n - 100;
    suffix = std::string(1, 'E') + char('A' + k / 26) + char('A' + k % 26);
  }
  if (lower)
    for (char& c : suffix) c = char(std::tolower(static_cast<unsigned char>(c)));
  name.replace(name.size() - 3, 3, suffix);
  return name;
}

class velEwfDisk final : public velBlockDisk {
public:
  velEwfDisk(std::int64_t size, std::uint32_t chunkBytes, std::vector<std::shared_ptr<velByteSource>> segments,
             std::vector<std::string> names)
      : velBlockDisk(size, chunkBytes),
        m_segments(std::move(segments)),
        m_names(std::move(names)),
        m_cache(kChunkCacheBytes) {}

  std::string Format() const override { return "EWF (E01)"; }
  TFacts Facts() const override {
    std::int64_t stored = 0;
    for (const auto& s : m_segments) stored += s ? s->Size() : 0;
    TFacts facts{
        TextFact("Container", "container_format", Format()), IntegerFact("Virtual size", "virtual_size", Size()),
        IntegerFact("Allocated size", "allocated_size", stored), IntegerFact("Chunk size", "chunk_size", UnitSize()),
        IntegerFact("Segments", "segments", std::int64_t(m_segments.size()))};
    if (!m_md5.empty()) facts.push_back(TextFact("Stored MD5", "stored_md5", m_md5));
    return facts;
  }

  std::vector<Chunk> Chunks;
  std::string m_md5;
  std::int64_t MissingFrom = -1;  // the first chunk lost with a missing segment
  std::string MissingName;
  void Note(std::string problem) { AddProblem(std::move(problem)); }

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override {
    if (std::size_t(index) >= Chunks.size() || Chunks[std::size_t(index)].Segment < 0) {
      reason = MissingFrom >= 0 && index >= MissingFrom ? "segment " + MissingName + " is missing"
                                                        : "no table lists chunk " + std::to_string(index);
      return false;
    }
    const Chunk& c = Chunks[std::size_t(index)];
    velByteSource& file = *m_segments[std::size_t(c.Segment)];
    if (!c.Compressed) {
      if (within + std::int64_t(size) <= c.Bytes && ReadExact(file, c.At + within, out, size)) return true;
      reason = "chunk " + std::to_string(index) + " lies past the end of " + m_names[std::size_t(c.Segment)];
      return false;
    }
    const std::vector<std::uint8_t>* kept = m_cache.Find(index);
    if (!kept) {
      std::vector<std::uint8_t> packed(std::size_t(c.Bytes)), bytes(UnitSize());
      uLongf produced = bytes.size();
      if (!ReadExact(file, c.At, packed.data(), packed.size()) ||
          uncompress(bytes.data(), &produced, packed.data(), uLong(packed.size())) != Z_OK ||
          (produced != bytes.size() && index + 1 != std::int64_t(Chunks.size()))) {
        reason = "chunk " + std::to_string(index) + " does not inflate";
        return false;
      }
      kept = &m_cache.Keep(index, std::move(bytes));
    }
    std::memcpy(out, kept->data() + within, size);
    return true;
  }
  void FindUnreadable(std::vector<ContainerRange>& out) override {
    for (std::size_t i = 0; i < Chunks.size(); ++i) {
      const Chunk& c = Chunks[i];
      if (c.Segment >= 0 && c.At + c.Bytes <= m_segments[std::size_t(c.Segment)]->Size()) continue;
      AddUnits(out, std::int64_t(i), std::int64_t(i));
      NoteUnreadable(std::int64_t(i), c.Segment < 0 ? (MissingFrom >= 0 && std::int64_t(i) >= MissingFrom
                                                           ? "segment " + MissingName + " is missing"
                                                           : "no table lists chunk " + std::to_string(i))
                                                    : "chunk " + std::to_string(i) + " lies past the end of " +
                                                          m_names[std::size_t(c.Segment)]);
    }
    const std::int64_t listed = std::int64_t(Chunks.size());
    if (listed * UnitSize() < Size()) {
      AddUnits(out, listed, (Size() - 1) / UnitSize());
      NoteUnreadable(listed, MissingFrom >= 0 ? "segment " + MissingName + " is missing"
                                              : "no table lists chunk " + std::to_string(listed));
    }
  }

private:
  std::vector<std::shared_ptr<velByteSource>> m_segments;
  std::vector<std::string> m_names;
  velUnitCache m_cache;
};

struct Geometry {
  std::uint32_t Chunks = 0, SectorsPerChunk = 0, BytesPerSector = 0;
  std::uint64_t Sectors = 0;
};

// Walks one segment's sections, adding its tables' chunks; false at its "done".
bool WalkSegment(velByteSource& file, int segment, const std::string& name, Geometry& geometry,
                 std::vector<Chunk>& chunks, velEwfDisk* disk, std::string& md5, bool& done) {
  std::int64_t at = kFileHeaderBytes, sectorsEnd = -1;
  const std::int64_t size = file.Size();
  for (int n = 0; n < kMaxSections && at + std::int64_t(kSectionBytes) <= size; ++n) {
    std::uint8_t d[kSectionBytes];
    if (!ReadExact(file, at, d, sizeof d)) break;
    if (adler32(1, d, 72) != Le32(d + 72)) {
      if (disk) disk->Note("the section at byte " + std::to_string(at) + " of " + name + " fails its checksum");
      return false;
    }
    const std::string type(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 16));
    const std::int64_t next = std::int64_t(Le64(d + 16));
    const std::int64_t sectionSize = std::int64_t(Le64(d + 24));
    const std::int64_t data = at + std::int64_t(kSectionBytes);
    if ((type == "volume" || type == "disk" || type == "data") && geometry.SectorsPerChunk == 0) {
      std::uint8_t v[24];
      if (ReadExact(file, data, v, sizeof v)) {
        geometry.Chunks = Le32(v + vol::Chunks);
        geometry.SectorsPerChunk = Le32(v + vol::SectorsPerChunk);
        geometry.BytesPerSector = Le32(v + vol::BytesPerSector);
        geometry.Sectors = Le64(v + vol::Sectors);
      }
    } else if (type == "sectors") {
      sectorsEnd = std::min(size, at + sectionSize);
    } else if (type == "table") {
      std::uint8_t t[kTableHeaderBytes];
      if (ReadExact(file, data, t, sizeof t) && adler32(1, t, 20) == Le32(t + 20)) {
        const std::uint32_t count = std::min(Le32(t), kMaxTableEntries);
        const std::int64_t base = std::int64_t(Le64(t + 8));
        std::vector<std::uint8_t> raw(std::size_t(count) * 4);
        if (ReadExact(file, data + std::int64_t(kTableHeaderBytes), raw.data(), raw.size())) {
          const std::int64_t end = sectorsEnd >= 0 ? sectorsEnd : at;
          for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t e = Le32(raw.data() + std::size_t(i) * 4);
            const std::int64_t from = base + (e & ~kCompressedChunk);
            const std::int64_t to =
                i + 1 < count ? base + (Le32(raw.data() + std::size_t(i + 1) * 4) & ~kCompressedChunk) : end;
            chunks.push_back({segment, from, std::max<std::int64_t>(0, to - from), (e & kCompressedChunk) != 0});
          }
        }
      } else if (disk) {
        disk->Note("a table of " + name + " fails its checksum");
      }
    } else if (type == "hash") {
      std::uint8_t h[16];
      if (ReadExact(file, data, h, sizeof h)) {
        static const char* const kHex = "0123456789abcdef";
        md5.clear();
        for (std::uint8_t b : h) md5 += std::string{kHex[b >> 4], kHex[b & 15]};
      }
    } else if (type == "done") {
      done = true;
      return true;
    } else if (type == "next") {
      return true;
    }
    // Sections only go forward, so the walk ends within the file.
    if (next <= at) break;
    at = next;
  }
  return true;
}

}  // namespace

ContainerOpen ProbeEwf(ProbeArgs outer, const std::string& fileName) {
  std::uint8_t head[kFileHeaderBytes] = {};
  if (outer->ReadAt(0, head, sizeof head) < std::int64_t(sizeof head) || std::memcmp(head, kSignature, 8) != 0)
    return ContainerOpen::NotMine();
  // The segments are found by name: .E01 beside whichever one was opened.
  // A file not named so (renamed, or made at run time) is read as the only segment.
  const std::size_t dot = fileName.rfind('.');
  const bool numbered = dot != std::string::npos && fileName.size() - dot == 4 && (fileName[dot + 1] | 0x20) == 'e' &&
                        fileName.find('/', dot) == std::string::npos;
  const std::string first = numbered ? SegmentName(fileName, 1) : fileName;
  std::vector<std::shared_ptr<velByteSource>> segments;
  std::vector<std::string> names;
  Geometry geometry;
  std::vector<Chunk> chunks;
  std::string md5, missing;
  bool done = false;
  for (int n = 1; n <= kMaxSegments && !done; ++n) {
    if (!numbered && n > 1) {
      missing = fileName + " (its next segment, unnamed)";
      break;
    }
    const std::string name = numbered ? SegmentName(first, n) : fileName;
    std::shared_ptr<velByteSource> file = name == fileName ? outer : OpenFileSource(name);
    std::uint8_t h[kFileHeaderBytes] = {};
    if (!file || !ReadExact(*file, 0, h, sizeof h) || std::memcmp(h, kSignature, 8) != 0) {
      if (n == 1) return ContainerOpen::Refused(fileName + ": its first segment " + first + " cannot be found");
      missing = name;
      break;
    }
    segments.push_back(file);
    names.push_back(name);
    if (!WalkSegment(*file, int(segments.size()) - 1, name, geometry, chunks, nullptr, md5, done)) break;
  }
  const std::uint64_t chunkBytes = std::uint64_t(geometry.SectorsPerChunk) * geometry.BytesPerSector;
  if (geometry.BytesPerSector == 0 || chunkBytes == 0 || chunkBytes > (64u << 20) ||
      geometry.Sectors > (std::uint64_t(1) << 50) / geometry.BytesPerSector)
    return ContainerOpen::Refused(fileName + ": the EWF volume section is missing or impossible");
  const auto size = std::int64_t(geometry.Sectors * geometry.BytesPerSector);
  auto disk = std::make_shared<velEwfDisk>(size, std::uint32_t(chunkBytes), segments, names);
  const std::int64_t needed = (size + std::int64_t(chunkBytes) - 1) / std::int64_t(chunkBytes);
  if (!missing.empty()) {
    disk->MissingFrom = std::int64_t(chunks.size());
    disk->MissingName = missing;
    disk->Note("segment " + missing + " is missing: the disk from chunk " + std::to_string(chunks.size()) +
               " on cannot be read");
  } else if (!done) {
    disk->Note("the last segment ends without its closing section");
  }
  // More entries than the disk has chunks are left out; fewer leave the tail unreadable.
  if (std::int64_t(chunks.size()) > needed) chunks.resize(std::size_t(needed));
  disk->Chunks = std::move(chunks);
  disk->m_md5 = md5;
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
