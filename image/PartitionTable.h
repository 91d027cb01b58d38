#pragma once
// Partition tables of hard-disk images: the MBR (four primary entries and the chain
// of logical partitions inside an extended one) and the GUID partition table. Every
// number read is checked against the file before it is used.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vel {

// MBR and extended boot record layout.
namespace mbr {
constexpr std::size_t SectorSize = 512;
constexpr std::size_t Entries = 446;  // four 16-byte entries
constexpr std::size_t EntrySize = 16;
constexpr std::size_t EntryCount = 4;
constexpr std::size_t Signature = 510;  // 0x55 0xAA
// Entry fields
constexpr std::size_t BootFlag = 0;      // 1  0x00 or 0x80
constexpr std::size_t Type = 4;          // 1
constexpr std::size_t FirstLba = 8;      // 4
constexpr std::size_t SectorCount = 12;  // 4
constexpr std::uint8_t Active = 0x80;
constexpr std::uint8_t ProtectiveType = 0xEE;
// More logical partitions than this end the chain (no real disk comes near it).
constexpr int MaxLogical = 128;
constexpr int FirstLogicalNumber = 5;
}  // namespace mbr

// GUID partition table header and entry layout.
namespace gpt {
constexpr std::size_t SignatureAt = 0;  // 8  "EFI PART"
constexpr std::size_t HeaderSize = 12;  // 4
constexpr std::size_t HeaderCrc = 16;   // 4  over HeaderSize bytes, this field zero
constexpr std::size_t MyLba = 24;       // 8
constexpr std::size_t EntriesLba = 72;  // 8
constexpr std::size_t EntryCount = 80;  // 4
constexpr std::size_t EntrySize = 84;   // 4
constexpr std::size_t EntriesCrc = 88;  // 4
constexpr std::size_t MinHeaderSize = 92;
// Entry fields
constexpr std::size_t TypeGuid = 0;   // 16
constexpr std::size_t FirstLba = 32;  // 8
constexpr std::size_t LastLba = 40;   // 8 inclusive
constexpr std::size_t MinEntrySize = 128;
// The entries array read at most; the usual one is 16 KiB.
constexpr std::size_t MaxEntriesBytes = 4u << 20;
constexpr std::size_t GuidSize = 16;
}  // namespace gpt

static_assert(mbr::Entries + mbr::EntryCount * mbr::EntrySize == mbr::Signature, "four entries end at the mark");
static_assert(mbr::SectorCount + 4 == mbr::EntrySize);
static_assert(gpt::EntriesCrc + 4 == gpt::MinHeaderSize, "the header's fields end at 92 bytes");
static_assert(gpt::LastLba + 8 <= gpt::MinEntrySize);

struct DiskPartition {
  int Number = 0;           // 1-4 primary, 5 on logical (MBR); entry index + 1 (GPT)
  std::int64_t Start = 0;   // bytes from the start of the file
  std::int64_t Size = 0;    // bytes
  std::string Type;         // "0x0C", or the type GUID
  std::string TypeName;     // "FAT32 (LBA)", "EFI system", "Linux"...
  bool MayHoldFat = false;  // the type code names a FAT type: probed first
  std::uint8_t Reader = 0;  // the reader (FileSystemKind) whose probe recognised the content
  bool PastEnd = false;     // starts outside the file: listed, never opened
  std::string FileSystem;   // "FAT16", "FAT32"... when a reader takes it up
  bool HoldsFat() const { return !FileSystem.empty(); }
};

enum class PartitionScheme : std::uint8_t { None, Mbr, Gpt };

struct PartitionTable {
  PartitionScheme Scheme = PartitionScheme::None;
  std::vector<DiskPartition> Partitions;  // in table order
  std::vector<std::string> Problems;      // damage met while reading the table
};

// Reads size bytes at offset; returns the bytes read (the rest zero), or -1.
using ImageBytesReader = std::function<std::int64_t(std::int64_t offset, void* out, std::size_t size)>;

// The table of a file of fileSize bytes; Scheme None when sector 0 holds none.
// hybrid: sector 0 is known to be no boot sector (a CD carrying a table), so an
// entry may start at sector 0, as the one covering a hybrid CD's own volume does.
PartitionTable ReadPartitionTable(const ImageBytesReader& read, std::int64_t fileSize, bool hybrid = false);

// "Partition 1 (FAT32, 2 GB)", as the View menu shows it.
std::string PartitionCaption(const DiskPartition& partition);
// "MBR", "GPT" or "".
const char* SchemeName(PartitionScheme scheme);

}  // namespace vel
