/*
 * Turns the first sector of a disk image into a list of partitions with byte offsets.
 * ReadPartitionTable runs one TableReader, whose Read first asks LooksLikeMbr, then tries the GPT
 * if an entry is protective, and falls back to the four MBR entries and the logical chain. Both
 * routes end in Add, which compares the place with the file size. Damage is collected as text in
 * the table's Problems beside the partitions found, so a partly broken table still gives a list.
 */
#include "image/PartitionTable.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include "common/ByteReader.h"
#include "common/Formatting.h"

namespace vel {
namespace {

using Sector = std::array<std::uint8_t, mbr::SectorSize>;

// Doubles as the overflow mark: Bytes returns it for a product that does not fit, and Add looks
// for exactly this value.
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();

// GPT headers and entry arrays carry the CRC-32 that zlib computes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) { return std::uint32_t(crc32_z(0, data, size)); }

struct MbrType {
  std::uint8_t code;
  const char* name;
  bool fat;
  bool extended;
};

constexpr MbrType kMbrTypes[] = {
    {0x01, "FAT12", true, false},       {0x04, "FAT16 (small)", true, false},   {0x05, "Extended", false, true},
    {0x06, "FAT16", true, false},       {0x07, "NTFS or exFAT", false, false},  {0x0B, "FAT32", true, false},
    {0x0C, "FAT32 (LBA)", true, false}, {0x0E, "FAT16 (LBA)", true, false},     {0x0F, "Extended (LBA)", false, true},
    {0x82, "Linux swap", false, false}, {0x83, "Linux", false, false},          {0x85, "Linux extended", false, true},
    {0x8E, "Linux LVM", false, false},  {0xEE, "GPT protective", false, false}, {0xEF, "EFI system", true, false},
};

// AddGptEntry compares guid as text with what GuidText prints, so a new row needs upper-case
// digits and the same dashes.
struct GptType {
  const char* guid;
  const char* name;
  bool fat;
};

constexpr GptType kGptTypes[] = {
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Basic data", true},
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system", true},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux", false},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap", false},
};

const MbrType* FindMbrType(std::uint8_t code) {
  for (const MbrType& t : kMbrTypes)
    if (t.code == code) return &t;
  return nullptr;
}

// Sector count × sector size as bytes, or kMaxOffset when it does not fit.
std::int64_t Bytes(std::uint64_t sectors, std::uint64_t sectorSize) {
  // Dividing the limit first keeps the product from wrapping. With 512-byte sectors, 2^54 - 1
  // sectors still fit and 2^54 give kMaxOffset.
  return sectors > std::uint64_t(kMaxOffset) / sectorSize ? kMaxOffset : std::int64_t(sectors * sectorSize);
}

std::string GuidText(const std::uint8_t* g) {
  char text[40];
  // The first three groups are little-endian numbers and the last eight bytes are printed as
  // stored: the bytes A2 A0 D0 EB begin the text with "EBD0A0A2". The result has 36 characters and
  // a terminator.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", LE32(g), LE16(g + 4),
                LE16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

// Good for one Read, which moves m_table out. It keeps a reference to the caller's read function,
// which must outlive it.
class TableReader {
public:
  TableReader(const ImageBytesReader& read, std::int64_t fileSize, bool hybrid)
      : m_read(read), m_fileSize(fileSize), m_hybrid(hybrid) {}

  PartitionTable Read();

private:
  bool ReadSector(std::int64_t offset, Sector& out) const {
    // The sector size is subtracted from the file size rather than added to offset, so an offset
    // of kMaxOffset cannot overflow, and a file under 512 bytes fails for every offset. A short
    // read counts as a failure.
    return offset >= 0 && offset <= m_fileSize - std::int64_t(out.size()) &&
           m_read(offset, out.data(), out.size()) == std::int64_t(out.size());
  }
  void Add(DiskPartition p);
  void AddMbrEntry(int number, const std::uint8_t* entry, std::int64_t baseLba);
  void ReadLogicalChain(std::int64_t extendedLba);
  bool ReadGpt(std::uint32_t blockSize, std::string& why);
  // Empty when the header at headerLba and its entries were read, else why not.
  std::string ReadGptAt(std::uint32_t blockSize, std::int64_t headerLba);
  void AddGptEntry(std::uint32_t index, const std::uint8_t* e, std::uint32_t blockSize);

  const ImageBytesReader& m_read;
  std::int64_t m_fileSize;
  bool m_hybrid;
  PartitionTable m_table;
};

// Whether sector 0 is an MBR: the boot mark, boot flags of 0 or 0x80, and every used
// entry naming a start and a length. Boot code of a FAT boot sector rarely passes.
bool LooksLikeMbr(const Sector& s, bool hybrid) {
  if (s[mbr::Signature] != 0x55 || s[mbr::Signature + 1] != 0xAA) return false;
  int used = 0;
  for (std::size_t i = 0; i < mbr::EntryCount; ++i) {
    const std::uint8_t* e = s.data() + mbr::Entries + i * mbr::EntrySize;
    if (e[mbr::BootFlag] != 0 && e[mbr::BootFlag] != mbr::Active) return false;
    if (e[mbr::Type] == 0) continue;
    if ((LE32(e + mbr::FirstLba) == 0 && !hybrid) || LE32(e + mbr::SectorCount) == 0) return false;
    ++used;
  }
  // A boot mark over four empty entries is not taken for a partition table.
  return used > 0;
}

// Completes and lists a partition even when its place is wrong; the faults only add problems. A
// start that overflowed gets two of them, the overflow and the start past the end.
void TableReader::Add(DiskPartition p) {
  const std::string name = "partition " + std::to_string(p.Number);
  p.PastEnd = p.Start >= m_fileSize;
  if (p.Start == kMaxOffset || p.Size == kMaxOffset)
    m_table.Problems.push_back(name + " has a start or a size beyond any file (they overflow 64 bits)");
  if (p.PastEnd)
    m_table.Problems.push_back(name + " starts past the end of the file");
  else if (p.Size > m_fileSize - p.Start)
    m_table.Problems.push_back(name + " runs past the end of the file");
  m_table.Partitions.push_back(std::move(p));
}

void TableReader::AddMbrEntry(int number, const std::uint8_t* entry, std::int64_t baseLba) {
  const std::uint8_t code = entry[mbr::Type];
  const MbrType* type = FindMbrType(code);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", code);
  DiskPartition p;
  p.Number = number;
  // baseLba is 0 for a primary entry and the record's own sector for a logical one. The sum is
  // made in 64 bits: a record at 2048 with a first sector of 63 gives 2111, or byte 1080832.
  p.Start = Bytes(std::uint64_t(baseLba) + LE32(entry + mbr::FirstLba), mbr::SectorSize);
  p.Size = Bytes(LE32(entry + mbr::SectorCount), mbr::SectorSize);
  p.Type = hex;
  p.TypeName = type ? type->name : "Unknown";
  p.MayHoldFat = type && type->fat;
  Add(std::move(p));
}

// Logical partitions: each extended boot record holds one partition (counted from
// the record) and a link to the next record (counted from the extended partition).
void TableReader::ReadLogicalChain(std::int64_t extendedLba) {
  std::set<std::int64_t> seen;
  std::int64_t ebrLba = extendedLba;
  for (int number = mbr::FirstLogicalNumber;; ++number) {
    // Counts records visited, not partitions listed, so records with an empty first entry also use
    // up the limit. The highest number given is 132.
    if (number - mbr::FirstLogicalNumber >= mbr::MaxLogical) {
      m_table.Problems.push_back("the chain of logical partitions is too long; the rest is left out");
      return;
    }
    // A link to a record already visited would list the same partitions again until the limit is
    // reached.
    if (!seen.insert(ebrLba).second) {
      m_table.Problems.push_back("the chain of logical partitions loops; the rest is left out");
      return;
    }
    Sector ebr{};
    if (!ReadSector(Bytes(std::uint64_t(ebrLba), mbr::SectorSize), ebr) || ebr[mbr::Signature] != 0x55 ||
        ebr[mbr::Signature + 1] != 0xAA) {
      m_table.Problems.push_back("an extended boot record lies past the end of the file or is damaged");
      return;
    }
    const std::uint8_t* first = ebr.data() + mbr::Entries;
    const std::uint8_t* link = first + mbr::EntrySize;
    // An unused first entry is skipped but its number is spent, and the link behind it is still
    // followed.
    if (first[mbr::Type] != 0 && LE32(first + mbr::SectorCount) != 0) AddMbrEntry(number, first, ebrLba);
    const MbrType* linkType = FindMbrType(link[mbr::Type]);
    // A link of another type ends the chain normally, without a problem. So does a link of 0,
    // which would lead back to the first record.
    if (!linkType || !linkType->extended || LE32(link + mbr::FirstLba) == 0) return;
    // The base is the extended partition, not the current record: with the extended partition at
    // 2048, a link of 4096 leads to sector 6144.
    ebrLba = extendedLba + LE32(link + mbr::FirstLba);
  }
}

// Partitions are added only after both checksums match, so a failed attempt leaves m_table as it
// was and the backup can be tried next.
std::string TableReader::ReadGptAt(std::uint32_t blockSize, std::int64_t headerLba) {
  std::vector<std::uint8_t> header(blockSize);
  const std::int64_t at = Bytes(std::uint64_t(headerLba), blockSize);
  if (at > m_fileSize - blockSize || m_read(at, header.data(), blockSize) != blockSize) return "it lies past the file";
  if (std::memcmp(header.data() + gpt::SignatureAt, "EFI PART", 8) != 0) return "no signature";
  const std::uint32_t headerSize = LE32(header.data() + gpt::HeaderSize);
  // Checked before the checksum, which runs over headerSize bytes: the upper bound keeps it inside
  // the buffer, the lower one makes it cover every field read below.
  if (headerSize < gpt::MinHeaderSize || headerSize > blockSize) return "impossible header size";
  const std::uint32_t headerCrc = LE32(header.data() + gpt::HeaderCrc);
  // The stored checksum was saved above, because its own field has to be zero while the sum is
  // computed.
  std::memset(header.data() + gpt::HeaderCrc, 0, 4);
  if (Crc32(header.data(), headerSize) != headerCrc) return "header checksum";
  // Rejects an intact header that was copied to a different block, such as a backup header found
  // at LBA 1.
  if (LE64(header.data() + gpt::MyLba) != std::uint64_t(headerLba)) return "the header names another place";

  const std::uint32_t count = LE32(header.data() + gpt::EntryCount);
  const std::uint32_t entrySize = LE32(header.data() + gpt::EntrySize);
  if (entrySize < gpt::MinEntrySize || entrySize % 8 != 0) return "impossible entry size " + std::to_string(entrySize);
  // The product is formed in 64 bits, so a huge count cannot wrap to a small one. At 128 bytes per
  // entry the limit allows 32768 entries. This must come before the allocation.
  if (std::uint64_t(count) * entrySize > gpt::MaxEntriesBytes) return "impossible entry count " + std::to_string(count);
  std::vector<std::uint8_t> entries(std::size_t(count) * entrySize);
  const std::int64_t entriesAt = Bytes(LE64(header.data() + gpt::EntriesLba), blockSize);
  if (entriesAt > m_fileSize - std::int64_t(entries.size()) ||
      m_read(entriesAt, entries.data(), entries.size()) != std::int64_t(entries.size()))
    return "the entries lie past the file";
  if (Crc32(entries.data(), entries.size()) != LE32(header.data() + gpt::EntriesCrc)) return "entries checksum";
  for (std::uint32_t i = 0; i < count; ++i) AddGptEntry(i, entries.data() + std::size_t(i) * entrySize, blockSize);
  return {};
}

void TableReader::AddGptEntry(std::uint32_t index, const std::uint8_t* e, std::uint32_t blockSize) {
  static constexpr std::uint8_t kUnused[gpt::GuidSize] = {};
  // A type GUID of zeros marks an unused entry. Its number is not reused: the entry at index 2 is
  // partition 3 even if index 1 is empty.
  if (std::memcmp(e + gpt::TypeGuid, kUnused, gpt::GuidSize) == 0) return;
  const std::uint64_t first = LE64(e + gpt::FirstLba), last = LE64(e + gpt::LastLba);
  DiskPartition p;
  p.Number = int(index) + 1;
  p.Type = GuidText(e + gpt::TypeGuid);
  p.TypeName = "Unknown";
  for (const GptType& t : kGptTypes)
    if (p.Type == t.guid) {
      p.TypeName = t.name;
      p.MayHoldFat = t.fat;
    }
  // At 512 bytes per block, first 2048 and last 4095 give a start of 1048576 and 2048 blocks,
  // again 1048576 bytes. When last is below first, Size stays 0 and the partition is still listed.
  p.Start = Bytes(first, blockSize);
  // The last block is inclusive: 0 to 2^64 - 1 is more blocks than 64 bits count.
  if (last < first)
    m_table.Problems.push_back("partition " + std::to_string(p.Number) + " ends before it starts");
  else
    p.Size =
        last - first == std::numeric_limits<std::uint64_t>::max() ? kMaxOffset : Bytes(last - first + 1, blockSize);
  Add(std::move(p));
}

// The primary header at LBA 1, else the backup copy in the file's last block.
bool TableReader::ReadGpt(std::uint32_t blockSize, std::string& why) {
  why = ReadGptAt(blockSize, 1);
  if (why.empty()) return true;
  // The division drops an incomplete block at the end. If the last block is LBA 1 or lower, there
  // is no separate backup to try.
  const std::int64_t lastLba = m_fileSize / blockSize - 1;
  const std::string backup = lastLba <= 1 ? "it lies past the file" : ReadGptAt(blockSize, lastLba);
  if (!backup.empty()) {
    why = "primary: " + why + "; backup: " + backup;
    return false;
  }
  m_table.Problems.push_back("the primary GPT header or its entries are damaged (" + why +
                             "); the backup copy is used");
  return true;
}

PartitionTable TableReader::Read() {
  Sector s{};
  if (!ReadSector(0, s) || !LooksLikeMbr(s, m_hybrid)) return {};
  bool protective = false;
  for (std::size_t i = 0; i < mbr::EntryCount; ++i)
    protective = protective || s[mbr::Entries + i * mbr::EntrySize + mbr::Type] == mbr::ProtectiveType;
  if (protective) {
    std::string why;
    // The MBR does not tell the block size, so the header is looked for at byte 512 and then at
    // byte 4096. If both fail, the reason for 512 is the one reported.
    for (const std::uint32_t blockSize : {512u, 4096u}) {
      std::string whyHere;
      if (ReadGpt(blockSize, whyHere)) {
        m_table.Scheme = PartitionScheme::Gpt;
        return std::move(m_table);
      }
      if (blockSize == 512) why = whyHere;
      m_table.Partitions.clear();
      m_table.Problems.clear();
    }
    // Reading goes on with the MBR entries, so the protective entry itself then appears as a
    // partition.
    m_table.Problems.push_back("the GUID partition table is damaged (" + why + ")");
  }
  m_table.Scheme = PartitionScheme::Mbr;
  for (std::size_t i = 0; i < mbr::EntryCount; ++i) {
    const std::uint8_t* e = s.data() + mbr::Entries + i * mbr::EntrySize;
    if (e[mbr::Type] == 0) continue;
    // The number follows the slot: a disk using only slots 1 and 3 has partitions 1 and 3.
    AddMbrEntry(int(i) + 1, e, 0);
  }
  // A second pass, so that the primary partitions come before the logical ones in the list.
  for (std::size_t i = 0; i < mbr::EntryCount; ++i) {
    const std::uint8_t* e = s.data() + mbr::Entries + i * mbr::EntrySize;
    const MbrType* type = FindMbrType(e[mbr::Type]);
    if (type && type->extended) {
      ReadLogicalChain(LE32(e + mbr::FirstLba));
      break;  // one extended partition per disk
    }
  }
  return std::move(m_table);
}

}  // namespace

PartitionTable ReadPartitionTable(const ImageBytesReader& read, std::int64_t fileSize, bool hybrid) {
  return TableReader(read, fileSize, hybrid).Read();
}

// A recognised file system takes the place of the table's type name: a "Linux" entry whose
// FileSystem is "FAT32" is captioned FAT32.
std::string PartitionCaption(const DiskPartition& p) {
  return "Partition " + std::to_string(p.Number) + " (" + (p.HoldsFat() ? p.FileSystem : p.TypeName) + ", " +
         FormatSize(double(p.Size)) + ")";
}

const char* SchemeName(PartitionScheme scheme) {
  switch (scheme) {
    case PartitionScheme::Mbr: return "MBR";
    case PartitionScheme::Gpt: return "GPT";
    case PartitionScheme::None: break;
  }
  return "";
}

}  // namespace vel
