#pragma once
// The texts of the image properties and file properties windows that need no
// widget: captioned rows, the three sizes of an image, hexadecimal offsets, the
// attribute and damage texts of an entry and the counts of a selection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/vel_DiskImage.h"

namespace vel {

// One line of a properties section: "Caption:" and its value.
struct InfoRow {
  std::string Caption;
  std::string Value;
  bool operator==(const InfoRow&) const = default;
};
using InfoRows = std::vector<InfoRow>;

// The value of the row captioned caption, or none.
std::optional<std::string> RowValue(const InfoRows& rows, const std::string& caption);

// At least eight upper-case hexadecimal digits and "h": 24 gives "00000018h".
std::string HexOffset(std::int64_t value);
// Upper-case hexadecimal without leading zeros and "h": 31 gives "1Fh".
std::string HexNumber(std::int64_t value);
// Two upper-case hexadecimal digits and "h": 0xF0 gives "F0h".
std::string HexByte(std::uint8_t value);

// Used, total and physical bytes of an image. Used is what the file system needs
// (a FAT image's clusters in use, a CD's whole volume).
struct ImageSizes {
  std::int64_t Used = 0;
  std::int64_t Total = 0;
  std::int64_t Physical = 0;
  // The file holds less than the file system needs.
  bool Damaged() const { return Physical < Used; }
};
// usedClusters: the FAT image's clusters in use; none for a CD, whose used size is
// its whole volume.
ImageSizes ComputeImageSizes(const velDiskImage& image, std::optional<std::int64_t> usedClusters);
// "The image structure is damaged" or "No errors".
std::string ImageErrorText(const ImageSizes& sizes);

// The rows of the "Image file" section; FAT images add their label and media rows.
InfoRows ImageFileRows(const velDiskImage& image, const std::optional<std::string>& mediaDescriptorRow);

// "Directory, Hidden, System, Archive" as far as they are set; "Normal" for none.
std::string AttributeText(std::uint8_t attributes);
// One line per damage flag, CR LF between them; "No errors" for none.
// captureLoss: the bytes the capture's unreadable sectors lost, for DamageCaptureSectors.
std::string DamageText(std::uint32_t damageFlags, std::int64_t captureLoss = 0);
// The damage text of one entry: the reason the reader recorded, as a sentence
// ("Starts beyond the end of the image."), then DamageText's lines.
std::string EntryDamageText(const velDiskImage& image, const velDiskImageFile& entry);
// One row per problem of the volume, captioned by the part that holds it ("UDF:").
InfoRows ProblemRows(const velDiskImage& image);

// What a selection of entries holds: a folder counts itself and everything below
// it, a file itself; the size adds every file's size.
struct SelectionCounts {
  std::int64_t Files = 0;
  std::int64_t Folders = 0;
  std::int64_t Size = 0;
};
SelectionCounts CountSelection(const std::vector<const velDiskImageFile*>& entries);
// One partition of a partitioned disk image: "start 1048576, size 10485760, type
// 0x06 (FAT16)", then its file system and whether it lies past the file's end.
std::string PartitionText(const DiskPartition& partition);
// The partition shown, one row per partition and one per problem of the table;
// none for an image without a partition table.
InfoRows PartitionRows(const velDiskImage& image);
// One line for a status bar about the damage met in the partition table ("" when
// there is none): "Partition table: <first problem>", with how many more there are.
std::string PartitionProblemSummary(const velDiskImage& image);

// The rows of facts that have a caption ("Block size:" and its value), in order.
InfoRows FactRows(const TFacts& facts);

// "%d Files, %d Folders".
std::string CountsText(std::int64_t files, std::int64_t folders);

}  // namespace vel
