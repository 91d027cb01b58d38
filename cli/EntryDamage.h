#pragma once
// What the commands say about damaged entries: the reason of one entry, and the
// lines on standard error that name each damaged entry with its path and reason.
#include <cstdint>
#include <string>

#include "image/vel_DiskImage.h"

namespace vel::cli {

// Whether the entry is damaged in itself, not only for what lies below it.
bool DamagedItself(velDiskImage& image, const velDiskImageFile& entry);
// The reason of the entry's own damage, in words ("the cluster chain is broken");
// for a folder marked only for its contents, that it holds damaged entries.
std::string DamageReasonOf(velDiskImage& image, const velDiskImageFile& entry);

// Collects damaged entries as a command meets them and prints one line per entry
// ("IMAGE: PATH: damaged: REASON"), the first kMaxLines of them, then a count of
// the rest; the root is shown as "/".
class DamageLines {
public:
  DamageLines(velDiskImage& image, std::string imagePath) : m_image(image), m_imagePath(std::move(imagePath)) {}
  // Notes the entry when it is damaged in itself; path as listed.
  void Note(const velDiskImageFile& entry, const std::string& path);
  std::int64_t Count() const { return m_count; }
  // Whether a line named damage (here or when the image was opened).
  bool Said() const { return m_said > 0; }
  // The line for the entries past the first kMaxLines, when there were any.
  void Finish();
  static constexpr std::int64_t kMaxLines = 20;

private:
  velDiskImage& m_image;
  std::string m_imagePath;
  std::int64_t m_count = 0;
  std::int64_t m_said = 0;
};

}  // namespace vel::cli
