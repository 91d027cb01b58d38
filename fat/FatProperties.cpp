/*
 * Turns the boot sector bytes of a FAT volume into text for display, and the opened image's values
 * into a list of facts. The boot sections are read straight from the stored bytes, so they show
 * what the volume claims, while the facts come mostly from the image object's own members.
 * FatSection picks one of two layouts by FatType, since FAT32 keeps its extended fields at other
 * offsets and its bytes in another array. Nothing here changes the image, but FatType and the boot
 * bytes must be filled in first.
 */
#include "fat/FatProperties.h"

#include <cstdio>

#include "common/ByteReader.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "fat/vel_DiskImageFAT.h"

namespace vel {
namespace {

std::string Number(std::int64_t value) { return GroupDigits(value, " "); }

// Only a count of exactly 1 takes the singular: 0 gives "0 sectors".
std::string Plural(std::int64_t count, const char* unit) {
  return Number(count) + " " + unit + (count == 1 ? "" : "s");
}

// A 16-bit value needs at most four hex digits, so the text and its closing zero fit the buffer.
std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", unsigned(value));
  return text;
}

// The high half comes first: 0x1234ABCD is shown as "1234-ABCD".
std::string Serial(std::uint32_t serial) {
  return Hex4(std::uint16_t(serial >> 16)) + "-" + Hex4(std::uint16_t(serial));
}

// Divides the whole sector count, so the sectors of the reserved area, the FATs and the root
// region are counted too, and a partial last cluster is dropped. The divisor comes from the disk
// and may be 0, which gives "-" instead of a division by zero.
std::string TotalClusters(std::uint32_t totalSectors, std::uint8_t sectorsPerCluster) {
  return sectorsPerCluster == 0 ? "-" : Number(totalSectors / sectorsPerCluster);
}

// The FAT32 section writes its numbers without digit groups.
std::string Plain(std::int64_t value) { return std::to_string(value); }

std::string PlainPlural(std::int64_t count, const char* unit) {
  return Plain(count) + " " + unit + (count == 1 ? "" : "s");
}

// Boot sector bytes as stored, not through the OEM code page: each byte is the
// character of that number (ISO 8859-1), up to a zero byte.
std::string Bytes8(std::string_view bytes) {
  if (const std::size_t zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Code points 0x80 to 0xFF take two bytes in UTF-8, the top two bits in the first and the
      // low six in the second: 0xE9 becomes 0xC3 0xA9.
      out += char(0xC0 | (b >> 6));
      out += char(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Strips blanks only, not zero bytes or tabs. The result is a view into the caller's bytes and
// must not outlive them.
std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Boot sector text, up to a zero byte where one ends it early.
std::string Text8(std::string_view bytes) {
  // The cut comes before the conversion, so bytes left behind the zero can't influence how the
  // text is decoded.
  if (const std::size_t zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  return Utf16ToUtf8(Utf8OrOemToUtf16(bytes));
}

// One media byte with its two wordings: Long goes into FAT12/16 texts, Short into FAT32 texts.
struct MediaName {
  std::uint8_t Media;
  const char* Long;
  const char* Short;
};
constexpr MediaName kMediaNames[] = {
    {0xF0, "3.5\" Floppy DS HD (1.44Mb)", "3.5\" 1.44Mb"}, {0xF8, "Hard Disk", "Hard Disk"},
    {0xF9, "3.5\" Floppy DS DD (720Kb)", "3.5\" 720Kb"},   {0xFC, "5.25\" Floppy SS SD (180Kb)", "5.25\" 180Kb"},
    {0xFD, "5.25\" Floppy DS SD (360Kb)", "5.25\" 360Kb"}, {0xFE, "5.25\" Floppy SS SD (160Kb)", "5.25\" 160Kb"},
    {0xFF, "5.25\" Floppy DS SD (320Kb)", "5.25\" 320Kb"},
};

}  // namespace

std::string FatMediaName(std::uint8_t media, bool fat32) {
  for (const MediaName& m : kMediaNames)
    if (m.Media == media) return fat32 ? m.Short : m.Long;
  return "Unknown";
}

// For 0xF8 this gives "F8h  (Hard Disk)" on FAT32 and "F8h  - Hard Disk" otherwise. The buffer
// holds exactly two digits, with room for the closing zero.
std::string FatMediaDescriptorRow(std::uint8_t media, bool fat32) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%.2X", unsigned(media));
  return fat32 ? std::string(hex) + "h  (" + FatMediaName(media, true) + ")"
               : std::string(hex) + "h  - " + FatMediaName(media, false);
}

FatBootSection Fat1216Section(const std::array<std::uint8_t, bpb::Size>& b) {
  FatBootSection s;
  s.Extended = ReadU8<bpb::ExtSignature>(b) == bpb::ExtendedSignature;
  // The type text is padded with blanks to 8 bytes; without the trim, "FAT12   " would leave a gap
  // before the words added next.
  s.Header = std::string(TrimRight(ReadChars<bpb::TypeText, bpb::TypeWidth>(b)));
  s.Header = Text8(s.Header) + (s.Extended ? " (Extended Boot)" : "") + " Information";
  const std::uint32_t total32 = ReadLE32<bpb::TotalSectors32>(b);
  // The 32-bit count is believed only with the extended signature present and when it isn't 0;
  // otherwise the 16-bit field counts. With 0 in the 16-bit field, 100000 in the 32-bit one and 4
  // sectors per cluster, an extended sector shows 25000 clusters.
  const std::uint32_t total = s.Extended && total32 != 0 ? total32 : ReadLE16<bpb::TotalSectors16>(b);
  const std::uint8_t perCluster = ReadU8<bpb::SectorsPerCluster>(b);
  // The drive number, serial number and label rows are filled whether or not Extended is set, so
  // without the signature they show whatever bytes lie at those offsets.
  s.Rows = {
      {"OEM Name:", Text8(ReadChars<bpb::OemName, bpb::OemNameWidth>(b))},
      {"Media Descriptor:", HexByte(ReadU8<bpb::Media>(b))},
      {"Total Sectors:", Number(total)},
      {"Sector Size:", Number(ReadLE16<bpb::BytesPerSector>(b)) + " bytes"},
      {"Total Clusters:", TotalClusters(total, perCluster)},
      {"Cluster Size:", Plural(perCluster, "sector")},
      {"Sectors Reserved:", Number(ReadLE16<bpb::ReservedSectors>(b))},
      {"Sectors Hidden:", Number(ReadLE32<bpb::HiddenSectors>(b))},
      {"Root Size:", Number(ReadLE16<bpb::RootEntries>(b)) + " entries"},
      {"FAT Size:", Number(ReadLE16<bpb::SectorsPerFat16>(b)) + " sectors"},
      {"Number of FATs:", Number(ReadU8<bpb::FatCount>(b))},
      {"Sectors Per Track:", Number(ReadLE16<bpb::SectorsPerTrack>(b))},
      {"Number of Heads:", Number(ReadLE16<bpb::Heads>(b))},
      {"Physical Number:", HexByte(ReadU8<bpb::DriveNumber>(b))},
      {"Serial Number:", Serial(ReadLE32<bpb::SerialNumber>(b))},
      {"Boot Volume Label:", Text8(ReadChars<bpb::VolumeLabel, bpb::LabelWidth>(b))},
  };
  return s;
}

// Takes three sectors in one array: the boot sector's fields are read from the first and the
// FSInfo fields from the second.
FatBootSection Fat32Section(const std::array<std::uint8_t, 3 * bpb::Size>& s3) {
  // Added to the FSInfo offsets, which count from the start of their own sector: the free count is
  // read at 512 + 488 = 1000.
  constexpr std::size_t kFsInfo = bpb::Size;
  FatBootSection s;
  s.Header = "FAT32 Information";
  const std::uint32_t total = ReadLE32<bpb::TotalSectors32>(s3);
  const std::uint8_t perCluster = ReadU8<bpb::SectorsPerCluster>(s3);
  // Plain takes a 64-bit number, so 32-bit fields stay positive: an unknown free count of
  // 0xFFFFFFFF is shown as 4294967295, not -1.
  s.Rows = {
      {"OEM Name:", Bytes8(TrimRight(ReadChars<bpb::OemName, bpb::OemNameWidth>(s3)))},
      {"Total Sectors:", Plain(total)},
      {"Total Clusters:", perCluster == 0 ? "-" : Plain(total / perCluster)},
      {"Sector Size:", FormatSize(ReadLE16<bpb::BytesPerSector>(s3))},
      {"Cluster Size:", PlainPlural(perCluster, "sector")},
      {"Sectors Reserved:", Plain(ReadLE16<bpb::ReservedSectors>(s3))},
      {"Media Descriptor:", HexByte(ReadU8<bpb::Media>(s3))},
      {"Number of FATs:", Plain(ReadU8<bpb::FatCount>(s3))},
      {"FAT Size:", PlainPlural(ReadLE32<bpb::SectorsPerFat32>(s3), "sector")},
      {"Sectors Per Track:", Plain(ReadLE16<bpb::SectorsPerTrack>(s3))},
      {"Number of Heads:", Plain(ReadLE16<bpb::Heads>(s3))},
      {"First VBR offset:", Plain(ReadLE32<bpb::HiddenSectors>(s3))},
      {"Root Cluster #:", Plain(ReadLE32<bpb::RootCluster>(s3))},
      {"FSInfo Sector #:", Plain(ReadLE16<bpb::FsInfoSector>(s3))},
      {"Boot Backup Sector #:", Plain(ReadLE16<bpb::BackupBootSector>(s3))},
      {"Free Clusters:", Plain(ReadLE32<kFsInfo + fsinfo::FreeClusters>(s3))},
      {"Next Free Cluster #:", Plain(ReadLE32<kFsInfo + fsinfo::NextFree>(s3))},
      {"Physical Number:", HexByte(ReadU8<bpb::DriveNumber32>(s3))},
      {"Serial Number:", Serial(ReadLE32<bpb::SerialNumber32>(s3))},
      {"Boot Volume Label:", Text8(Trim(ReadChars<bpb::VolumeLabel32, bpb::LabelWidth>(s3)))},
  };
  return s;
}

FatBootSection FatSection(const velDiskImageFAT& image) {
  return image.FatType == FatKind::Fat32 ? Fat32Section(image.Fat32BootSectors) : Fat1216Section(image.BootSector);
}

// The media byte has the same offset in both layouts; only the array that holds the boot sector
// differs.
std::uint8_t FatMediaByte(const velDiskImageFAT& image) {
  return image.FatType == FatKind::Fat32 ? ReadU8<bpb::Media>(image.Fat32BootSectors)
                                         : ReadU8<bpb::Media>(image.BootSector);
}

}  // namespace vel

namespace vel {

TFacts velDiskImageFAT::Facts() const {
  const bool fat32 = FatType == FatKind::Fat32;
  const std::uint8_t media = FatMediaByte(*this);
  // BlockOffset reads no state it changes.
  const std::int64_t rootOffset = const_cast<velDiskImageFAT*>(this)->BlockOffset(0);
  // Facts with an empty label still carry their key and value. The root_cluster key is present for
  // every FAT type, with 0 on FAT12/16, so the set of keys doesn't depend on the type.
  TFacts facts = {
      GroupFact("fat"),
      TextFact("FAT type", "fat_type", FatKindName(FatType)),
      IntegerFact("Bytes per sector", "bytes_per_sector", SectorSize),
      IntegerFact("Sectors per cluster", "sectors_per_cluster", SectorsPerBlock),
      IntegerFact("Reserved sectors", "reserved_sectors", ReservedSectors),
      IntegerFact("Number of FATs", "fat_count", FatCount),
      IntegerFact("Root entries", "root_entry_count", RootEntryCount),
      IntegerFact("Sectors per FAT", "sectors_per_fat", SectorsPerFat),
      IntegerFact("Media descriptor", "media_descriptor", media),
      IntegerFact({}, "total_sectors", SectorCount),
      // FAT12/16 keep their root folder in a region of its own: no root cluster to show.
      IntegerFact(fat32 ? "Root cluster" : "", "root_cluster",
                  fat32 ? std::int64_t(ReadLE32<bpb::RootCluster>(Fat32BootSectors)) : 0),
      IntegerFact({}, "cluster_size", ClusterSize()),
      IntegerFact({}, "root_offset", rootOffset),
      IntegerFact({}, "cluster_base", ClusterBase),
      IntegerFact("FAT entries", "fat_entries", std::int64_t(Fat.size())),
      IntegerFact("Used clusters", "used_clusters", CountUsedClusters()),
      GroupEndFact(),
  };
  // Problems are appended behind the closing group fact, one each, with a label but no key.
  for (const TVolumeProblem& p : ProblemsOf(kFatPart)) facts.push_back(TextFact("FAT problem", {}, p.Text()));
  return facts;
}

}  // namespace vel
