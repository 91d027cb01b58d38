/*
 * Decides the order of file list rows and words the texts for a selection and for a folder being
 * loaded. A signed sort column links header clicks to the sort: NextSortColumn produces it, and
 * CompareListItems takes its magnitude as the ListColumn and its sign as the direction. Text is
 * compared through keys the caller has prepared, so no locale work happens during a sort.
 */
#include "image/FileListRules.h"

#include <cstdio>

#include "common/Formatting.h"

namespace vel {
namespace {

int Sign(std::int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareKeys(const std::string& a, const std::string& b) { return Sign(a.compare(b)); }

int CompareTimes(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// An icon outside typeKeys, negative ones included, gets the shared empty key, which is static
// because a reference to it is returned.
const std::string& TypeKey(const ListItem& item, const std::vector<std::string>& typeKeys) {
  static const std::string empty;
  return item.Icon >= 0 && std::size_t(item.Icon) < typeKeys.size() ? typeKeys[std::size_t(item.Icon)] : empty;
}

// The first snprintf only measures. The extra byte takes the terminating zero, which pop_back then
// drops; a failed measurement ends as an empty string.
std::string Format(const char* format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(std::size_t(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.pop_back();
  return out;
}

}  // namespace

int CompareListItems(const ListItem& a, const ListItem& b, int sortColumn, const std::vector<std::string>& typeKeys) {
  const bool aUp = a.Entry && a.Entry->IsDotDot();
  const bool bUp = b.Entry && b.Entry->IsDotDot();
  // An item compared with itself is equal; without this ".." would go before itself.
  if (aUp && bUp) return 0;
  if (aUp) return -1;
  if (bUp) return 1;
  if (a.Icon == 0 && b.Icon != 0) return -1;
  if (b.Icon == 0 && a.Icon != 0) return 1;

  const int d = sortColumn;
  const int column = d < 0 ? -d : d;
  int c = 0;
  switch (column) {
    case ColumnName: c = CompareKeys(a.CaptionKey, b.CaptionKey); break;
    case ColumnSize: c = a.Entry && b.Entry ? Sign(a.Entry->Size - b.Entry->Size) : 0; break;
    case ColumnType: c = CompareKeys(TypeKey(a, typeKeys), TypeKey(b, typeKeys)); break;
    case ColumnModified: c = a.Entry && b.Entry ? CompareTimes(a.Entry->Modified(), b.Entry->Modified()) : 0; break;
    default: break;
  }
  const int direction = d < 0 ? -1 : 1;
  // c is still the ascending result here. For two folders the name decides before direction is
  // applied, so with -ColumnSize "a" stays before "b", while -ColumnModified puts the newer one
  // first.
  if (a.EmptySize && b.EmptySize) {
    if (column == ColumnModified) return direction * c;
    const int byName = CompareKeys(a.CaptionKey, b.CaptionKey);
    return byName != 0 ? byName : direction * c;
  }
  if (a.EmptySize) return -1;
  if (b.EmptySize) return 1;
  return direction * c;
}

// Repeated clicks on column 2 give 2, -2, 2: the stored -2 differs from the clicked 2, so the
// third click is ascending again.
int NextSortColumn(int current, int clicked) { return current == clicked ? -clicked : clicked; }

std::string SelectionSummary(const std::vector<const velDiskImageFile*>& selected, const std::string& firstCaption) {
  int files = 0, folders = 0;
  std::int64_t total = 0;
  for (const velDiskImageFile* e : selected) {
    if (!e) continue;
    if (e->IsFolder())
      ++folders;
    else
      ++files;
    total = AddSizes(total, e->TotalSize());
  }
  const std::string size = FormatSize(double(total));
  if (files == 1 && folders == 0) return Format("%s (%s)", firstCaption.c_str(), size.c_str());
  if (files == 0 && folders == 1) return Format("%s folder (%s)", firstCaption.c_str(), size.c_str());
  if (files > 1 && folders == 0) return Format("Selected %d files (%s)", files, size.c_str());
  if (files == 0 && folders > 1) return Format("Selected %d folders (%s)", folders, size.c_str());
  if (files > 0 && folders > 0)
    return Format("Selected %d file(s) and %d folder(s) (%s)", files, folders, size.c_str());
  return {};
}

std::string LargeFolderProgressText(std::int64_t done, std::int64_t total) {
  // Multiplying before dividing keeps the fraction: 1 of 3 gives 33, and 999 of 1000 gives 99.
  const std::int64_t percent = total > 0 ? done * 100 / total : 0;
  return Format("Reading folder contents (%d%% done)", int(percent));
}

}  // namespace vel
