/*
 * Turns an opened image, its entries and its partitions into the captions and texts that describe
 * them to the user. Row captions carry their colon, and RowValue finds a row only by that full
 * caption. Damage of an entry is worded in two steps: DamageText turns flags into lines, and
 * EntryDamageText puts the marked reason in front of them. Partition table problems take a route
 * of their own: ProblemRows leaves them out, PartitionRows lists them and PartitionProblemSummary
 * condenses them to one line.
 */
#include "image/ImageProperties.h"

#include <cinttypes>
#include <cstdio>

#include "common/Formatting.h"
#include "image/PartitionedImage.h"

namespace vel {

std::optional<std::string> RowValue(const InfoRows& rows, const std::string& caption) {
  for (const InfoRow& row : rows)
    if (row.Caption == caption) return row.Value;
  return std::nullopt;
}

// Pads to at least eight digits, so 32768 gives "00008000h"; larger values simply grow. A negative
// value shows as its 64-bit two's complement, whose 16 digits, the "h" and the terminator still
// fit the buffer.
std::string HexOffset(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%.8" PRIX64 "h", static_cast<std::uint64_t>(value));
  return text;
}

// The same form as HexOffset without the padding: 32768 gives "8000h".
std::string HexNumber(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIX64 "h", static_cast<std::uint64_t>(value));
  return text;
}

std::string HexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%.2Xh", unsigned(value));
  return text;
}

// Without usedClusters the whole volume counts as used. With it, 100 clusters of 8 sectors of 512
// bytes give 409600. Physical is what the file holds from DataOffset on, to be set against what
// the volume claims.
ImageSizes ComputeImageSizes(const velDiskImage& image, std::optional<std::int64_t> usedClusters) {
  ImageSizes sizes;
  // Counts come from the image: the products are taken in 64 bits, and a count
  // too large for them is held at the largest value rather than wrapping.
  const auto product = [](std::int64_t a, std::int64_t b) -> std::int64_t {
    // Leaving here on zero or negative counts also keeps the division below from dividing by zero.
    if (a <= 0 || b <= 0) return 0;
    // Testing by division avoids the overflowing multiplication itself. A capped inner product
    // stays capped when the outer one multiplies it again.
    return a > INT64_MAX / b ? INT64_MAX : a * b;
  };
  sizes.Total = product(image.SectorCount, image.SectorSize);
  sizes.Used = usedClusters ? product(product(*usedClusters, image.SectorsPerBlock), image.SectorSize) : sizes.Total;
  sizes.Physical = image.FileSize - image.DataOffset;
  return sizes;
}

// The verdict rests on the sizes alone; entry damage flags and the image's problem list do not
// enter it.
std::string ImageErrorText(const ImageSizes& sizes) {
  return sizes.Damaged() ? "The image structure is damaged" : "No errors";
}

InfoRows ImageFileRows(const velDiskImage& image, const std::optional<std::string>& mediaDescriptorRow) {
  const std::size_t slash = image.FileName.find_last_of('/');
  InfoRows rows;
  rows.push_back({"File:", slash == std::string::npos ? image.FileName : image.FileName.substr(slash + 1)});
  rows.push_back({"Size:", FormatSize(double(image.FileSize), true)});
  // The media descriptor also switches the label row: without one, neither row appears, even if
  // the image has a label.
  if (mediaDescriptorRow) {
    rows.push_back({"Volume Label:", image.VolumeLabel.empty() ? "<No label>" : image.VolumeLabel});
    rows.push_back({"FAT Media Descriptor:", *mediaDescriptorRow});
  }
  rows.push_back({"File system:", image.FileSystemName});
  rows.push_back({"Image format:", image.FormatName});
  rows.push_back({"Data offset:", HexOffset(image.DataOffset)});
  return rows;
}

std::string AttributeText(std::uint8_t attributes) {
  std::string text;
  for (const auto& [bit, name] : {std::pair{AttrFolder, "Directory"}, std::pair{AttrHidden, "Hidden"},
                                  std::pair{AttrSystem, "System"}, std::pair{AttrArchive, "Archive"}}) {
    if (!(attributes & bit)) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text.empty() ? "Normal" : text;
}

// captureLoss is used only when DamageCaptureSectors is set. Separators go between lines, so the
// text never ends in a line break. "No errors" is also what EntryDamageText compares against, so
// the two must change together.
std::string DamageText(std::uint32_t damageFlags, std::int64_t captureLoss) {
  static const std::pair<std::uint32_t, const char*> kLines[] = {
      {DamageStartBeyondImage, "The file start offset exceeds the image size"},
      {DamageEndBeyondImage, "The file end offset exceeds the image size"},
      {DamageDataBeyondImage, "The file data offset exceeds the image size."},
      {DamageBrokenChain, "The cluster chain is broken."},
      {DamageFolder, "The folder is damaged and/or contains damaged items."},
      // Damage kinds the readers found beyond the five above; without a line the
      // damage group would read "No errors".
      {DamageName, "The stored file name was too long and has been cut."},
      {DamageCompressed, "The compressed file data cannot be read."},
      {DamageContainerSectors, "Sectors of its data cannot be read from the container holding the disk."},
  };
  std::string text;
  for (const auto& [flag, line] : kLines) {
    if (!(damageFlags & flag)) continue;
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  if (damageFlags & DamageCaptureSectors)
    text += (text.empty() ? "" : "\r\n") + std::string("Unreadable sectors of the capture: ") +
            std::to_string(captureLoss) + " bytes lost";
  return text.empty() ? "No errors" : text;
}

std::string EntryDamageText(const velDiskImage& image, const velDiskImageFile& entry) {
  // CaptureLoss is keyed by the entry's address, so entry must be the image's own object; a copy
  // would find no loss and report 0 bytes.
  const auto loss = image.CaptureLoss.find(&entry);
  std::string text = DamageText(entry.DamageFlags, loss == image.CaptureLoss.end() ? 0 : loss->second);
  const std::string_view reason = image.MarkedReason(entry);
  // Returning here also guarantees that the sentence has a first and a last character for the
  // steps below.
  if (reason.empty()) return text;
  std::string sentence(reason);
  if (sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = char(sentence[0] - 'a' + 'A');
  if (sentence.back() != '.') sentence += '.';
  // A marked reason replaces "No errors" but goes ahead of real damage lines, so the text never
  // states a reason and denies errors at once.
  return text == "No errors" ? sentence : sentence + "\r\n" + text;
}

// An empty Label marks a fact meant for JSON only, which also drops the Group and List markers
// made by the builders.
InfoRows FactRows(const TFacts& facts) {
  InfoRows rows;
  for (const TFact& f : facts)
    if (!f.Label.empty()) rows.push_back({f.Label + ":", f.Value});
  return rows;
}

InfoRows ProblemRows(const velDiskImage& image) {
  InfoRows rows;
  // The partition table's own rows show its problems.
  for (const TVolumeProblem& p : image.Problems())
    if (p.Where != kPartitionTablePart) rows.push_back({p.Where + ":", p.Text()});
  return rows;
}

// Unlike SelectionSummary, this dereferences each entry untested, so the list must hold no null. A
// selected folder counts itself first, then CountEntries is handed the running totals for its
// contents.
SelectionCounts CountSelection(const std::vector<const velDiskImageFile*>& entries) {
  SelectionCounts counts;
  for (const velDiskImageFile* entry : entries) {
    if (entry->IsFolder()) {
      ++counts.Folders;
      entry->CountEntries(counts.Folders, counts.Files);
    } else {
      ++counts.Files;
    }
    counts.Size = AddSizes(counts.Size, entry->TotalSize());
  }
  return counts;
}

std::string PartitionText(const DiskPartition& p) {
  std::string text = "start " + std::to_string(p.Start) + ", size " + std::to_string(p.Size) + ", type " + p.Type +
                     " (" + p.TypeName + ")";
  if (p.HoldsFat()) text += ", " + p.FileSystem;
  if (p.PastEnd) text += ", past the end of the file";
  return text;
}

InfoRows PartitionRows(const velDiskImage& image) {
  if (image.Partitions.empty()) return {};
  InfoRows rows = {{"Partition shown:", std::to_string(image.CurrentPartition)}};
  for (const DiskPartition& p : image.Partitions)
    rows.push_back({"Partition " + std::to_string(p.Number) + ":", PartitionText(p)});
  for (const TVolumeProblem& problem : image.ProblemsOf(kPartitionTablePart))
    rows.push_back({"Partition table:", problem.Text()});
  return rows;
}

std::string CountsText(std::int64_t files, std::int64_t folders) {
  return std::to_string(files) + " Files, " + std::to_string(folders) + " Folders";
}

// Only the first problem is spelled out; with three, the text ends in "(and 2 more)". An empty
// result means there is nothing to report.
std::string PartitionProblemSummary(const velDiskImage& image) {
  const auto problems = image.ProblemsOf(kPartitionTablePart);
  if (problems.empty()) return {};
  std::string text = "Partition table: " + problems.front().Text();
  if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
  return text;
}

}  // namespace vel
