#pragma once
// The rules of the file list that need no widget: the column sort, the header
// click, the selection summary and the large-folder progress text.
#include <cstdint>
#include <string>
#include <vector>

#include "image/vel_DiskImageFile.h"

namespace vel {

enum ListColumn : int { ColumnName = 1, ColumnSize = 2, ColumnType = 3, ColumnModified = 4 };

// One row of the list as the sort sees it.
struct ListItem {
  velDiskImageFile* Entry = nullptr;
  std::u16string Caption;  // Name, or ShortName in the FAT short-name view
  std::string CaptionKey;  // collation key of Caption (the user's locale, case-sensitive)
  int Icon = 0;            // 0 for folders, the type index (4 and up) for files
  bool EmptySize = false;  // folders show no size
};

// Negative when a goes first, positive when b does, 0 when equal. sortColumn is
// 1-based, negative for descending, 0 for none. typeKeys[icon] is the collation
// key of the type text shown for that icon.
//   ".." first; folders before files; folders by name ascending whatever the
//   direction, except by Modified, which orders them in the chosen direction;
//   files by the sort column in the chosen direction.
int CompareListItems(const ListItem& a, const ListItem& b, int sortColumn, const std::vector<std::string>& typeKeys);

// The sort column after a click on column `clicked` (1-based): the same column
// again turns ascending into descending; anything else starts ascending.
int NextSortColumn(int current, int clicked);

// The status bar text for the selected entries; firstCaption is the caption of the
// first selected item in list order.
std::string SelectionSummary(const std::vector<const velDiskImageFile*>& selected, const std::string& firstCaption);

// More than this many children makes a folder large: the list hides while it fills
// and the message label shows the progress.
constexpr int kLargeFolder = 500;
// "Reading folder contents (%d%% done)" for done of total items, truncated.
std::string LargeFolderProgressText(std::int64_t done, std::int64_t total);

}  // namespace vel
