#pragma once
// Which files, folders and structures of an image a set of damaged byte ranges of
// the image file hits: the bad and untried sectors of a capture's map.
#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageAreas.h"

namespace vel {

class velDiskImage;

struct TByteRange {
  std::int64_t Start = 0;
  std::int64_t Size = 0;
};

// Ranges ascending, overlapping and touching ones joined, empty ones dropped.
std::vector<TByteRange> MergeRanges(std::vector<TByteRange> ranges);

// Everything one file, folder or structure (or one kind of unused space) lost.
struct TDamageHit {
  TAreaKind Kind = TAreaKind::Unused;
  TAreaRisk Risk = TAreaRisk::Harmless;
  std::string Name;  // the structure's name, else the kind's text
  const velDiskImageFile* Entry = nullptr;
  std::string Path;           // UTF-8, "/"-separated below the root; "/" for the root; "" without entry
  std::int64_t DataSize = 0;  // bytes of the file or of the structure; 0 when not known
  // The hit bytes of the entry's data or of the structure, ascending; empty for
  // space that holds no data (free clusters, slack, bytes outside the volume).
  std::vector<TByteRange> Ranges;
  std::int64_t DataBytes = 0;     // bytes of Ranges: lost unless the hit is survivable
  std::int64_t Bytes = 0;         // bytes of the image file hit
  std::int64_t ImageOffset = -1;  // the first byte of the image file hit
  // Why the reader itself found the entry damaged ("starts beyond the end of the
  // image"), or "" when it found nothing wrong with it.
  std::string EntryDamage;
};

struct TDamageReport {
  std::vector<TDamageHit> Hits;  // by their first byte in the image file
  bool ReaderCanTell = true;
  std::int64_t DamagedBytes = 0;  // bytes of the given ranges, within the image file or not
  // Whether a file, folder or structure is lost, or something cannot be judged.
  bool AnythingLost() const;
};

// Names what the damaged ranges of the image file hit. Ranges may overlap, lie
// past the end of the file or be of any size: they are clipped and joined first.
// A reader that cannot list its areas gets one NotExamined hit for the volume.
TDamageReport ReportDamage(velDiskImage& image, std::vector<TByteRange> damaged);

// One line for a hit: `file "Docs/a.bin": bytes 0-2047 of 70000 lost`, and
// `; damaged: <reason>` when the reader found the entry damaged.
std::string DamageHitText(const TDamageHit& hit);
// "2 files and 1 structure hit, 4 KiB of file data lost; 8 KiB harmless".
std::string DamageSummaryText(const TDamageReport& report);

}  // namespace vel
