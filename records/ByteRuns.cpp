#include "records/ByteRuns.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "image/ByteSource.h"
#include "image/ImageAreas.h"
#include "image/vel_DiskImage.h"

namespace vel {
namespace {

// Adds the area's range as runs of the image: one run where sectors lie back to
// back in the file, one per sector where each carries framing (raw CD sectors).
// Runs stop at the image's end: what an area claims beyond it lies nowhere, and a
// damaged size of gigabytes in a raw image would otherwise become millions of runs.
void AddRuns(const velDiskImage& image, const TImageArea& area, std::vector<TByteRun>& out) {
  const std::int64_t stored = image.StoredSectorBytes();
  const std::int64_t stride = image.SectorStride;
  const std::int64_t imageEnd = image.Source() ? image.Source()->Size() : INT64_MAX;
  std::int64_t done = 0;
  while (done < area.Size) {
    const std::int64_t at = area.Start + done;
    std::int64_t length = area.Size - done;
    std::int64_t img = image.DataOffset + at;
    if (stored > 0 && stride != stored) {
      const std::int64_t sector = at / stored, within = at % stored;
      img = image.DataOffset + sector * stride + within;
      length = std::min(length, stored - within);
    }
    if (img < 0 || img >= imageEnd) break;
    length = std::min(length, imageEnd - img);
    const std::int64_t fileOffset = area.DataStart + done;
    out.push_back({fileOffset, at, img, length});
    // Runs that continue one another in the file and in the image become one.
    if (out.size() > 1) {
      TByteRun& before = out[out.size() - 2];
      if (before.FileOffset + before.Length == fileOffset && before.ImgOffset + before.Length == img &&
          before.FsOffset + before.Length == at) {
        before.Length += length;
        out.pop_back();
      }
    }
    done += length;
  }
}

}  // namespace

bool CollectByteRuns(velDiskImage& image, TByteRunMap& runs) {
  runs.clear();
  std::unordered_set<const velDiskImageFile*> compressed;
  const bool listed = image.ListAreas([&](const TImageArea& area) {
    if (!area.Entry || area.Size <= 0) return;
    if (area.Whole) compressed.insert(area.Entry);
    if (area.Kind != TAreaKind::File && area.Kind != TAreaKind::Folder) return;
    AddRuns(image, area, runs[area.Entry]);
  });
  if (!listed) {
    runs.clear();
    return false;
  }
  for (const velDiskImageFile* entry : compressed) runs.erase(entry);
  for (auto& [entry, list] : runs)
    std::stable_sort(list.begin(), list.end(),
                     [](const TByteRun& a, const TByteRun& b) { return a.FileOffset < b.FileOffset; });
  return true;
}

}  // namespace vel
