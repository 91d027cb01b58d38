/*
 * Turns the damage marks in a folder tree into one line of text. A recursive walk gathers a total
 * and a tally per kind, and the summary then joins the kinds that occurred.
 */
#include "cli/Damage.h"

#include <array>
#include <cstdint>

namespace vel::cli {
namespace {

struct DamageKind {
  std::uint32_t bit;
  const char* text;
};

constexpr std::array<DamageKind, 4> kKinds = {{
    {DamageStartBeyondImage, "start beyond the end of the image"},
    {DamageEndBeyondImage, "end beyond the end of the image"},
    {DamageDataBeyondImage, "data beyond the end of the image"},
    {DamageBrokenChain, "broken cluster chain"},
}};

// Counts entries damaged in themselves (a folder marked only for what lies below
// it is not counted again), per kind.
void Count(const velDiskImageFile& folder, std::int64_t& total, std::array<std::int64_t, 4>& perKind) {
  for (int i = 0; i < folder.Count(); ++i) {
    const velDiskImageFile& e = *folder.Items(i);
    if (e.IsDot() || e.IsDotDot()) continue;
    // A folder carrying only DamageFolder ends up with 0 here and is skipped, while a damaged file
    // counts even without a specific flag. The kinds therefore need not add up to the total: an
    // entry with two kinds adds 1 to the total and 1 to each kind.
    const std::uint32_t own = e.DamageFlags & ~std::uint32_t(DamageFolder);
    if (e.Damaged && (own || !e.IsFolder())) {
      ++total;
      for (std::size_t k = 0; k < kKinds.size(); ++k)
        if (own & kKinds[k].bit) ++perKind[k];
    }
    // Only folders marked damaged are entered, so damage below an unmarked folder is not counted.
    if (e.IsFolder() && e.Damaged) Count(e, total, perKind);
  }
}

}  // namespace

std::string DamageSummary(const velDiskImageFile& root) {
  std::int64_t total = 0;
  std::array<std::int64_t, 4> perKind{};
  Count(root, total, perKind);
  std::string text;
  if (total > 0) {
    text = std::to_string(total) + (total == 1 ? " entry is damaged" : " entries are damaged");
    std::string kinds;
    for (std::size_t k = 0; k < kKinds.size(); ++k)
      if (perKind[k])
        kinds += (kinds.empty() ? "" : ", ") + std::string(kKinds[k].text) + ": " + std::to_string(perKind[k]);
    if (!kinds.empty()) text += " (" + kinds + ")";
  }
  if (root.Incomplete) text += std::string(text.empty() ? "" : "; ") + "the folder tree could not be read completely";
  // The walk looks at children only, so damage to the root itself needs its own line when nothing
  // else was found.
  if (text.empty() && root.Damaged) text = "the root folder is damaged";
  return text;
}

}  // namespace vel::cli
