/*
 * Turns the children of one image folder into table rows for the views, and sorts them. Fill
 * builds the rows aside and swaps them in with a model reset, Clear drops them, and Sort reorders
 * them while persistent indexes follow their rows. Columns count from 1 in the sort mark and from
 * 0 in Qt's indexes. The rows hold plain pointers to the entries, and data() reads through them,
 * so Clear has to run before the entries are deleted.
 */
#include "gui/main/FileListModel.h"

#include <QBrush>
#include <algorithm>
#include <numeric>

#include "common/DateTime.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "gui/base/Colours.h"
#include "gui/base/DateText.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/NameText.h"

namespace vel::ui {

FileListModel::FileListModel(tqFileInfoManager& types, QObject* parent) : QAbstractTableModel(parent), m_types(types) {}

// The old rows stay in place while the new ones are built, so a progress callback that lets the
// views repaint still finds a complete list. The old folder's entries therefore have to live until
// the reset. A null folder gives an empty list without any progress call.
void FileListModel::Fill(velDiskImageFile* folder, bool shortNames, const std::function<void(int, int)>& progress) {
  std::vector<ListItem> items;
  const int count = folder ? folder->Count() : 0;
  items.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    velDiskImageFile* e = folder->Items(i);
    ListItem item;
    item.Entry = e;
    item.Caption = shortNames ? Utf8ToUtf16(e->ShortName()) : e->Name.str();
    item.CaptionKey = CollationKey(item.Caption);
    if (e->IsFolder()) {
      item.Icon = tqFileInfoManager::FolderIndex;
      item.EmptySize = true;
    } else {
      item.Icon = m_types.TypeIndex(NameText(e->Name));
    }
    items.push_back(std::move(item));
    if (progress) progress(i + 1, count);
  }
  beginResetModel();
  m_folder = folder;
  m_items = std::move(items);
  endResetModel();
}

// The result follows the column order, with the longest caption at index 0. The largest file
// stands for the Size column because a greater number never has fewer digits: 1 048 576 is wider
// than 999.
QStringList FileListModel::WidestTexts() const {
  const velDiskImageFile* largest = nullptr;
  const std::u16string* longest = nullptr;  // by characters: measuring every name would cost a large folder its speed
  QString type;
  std::vector<bool> seen(std::size_t(m_types.Count()), false);
  for (const ListItem& item : m_items) {
    if (!longest || item.Caption.size() > longest->size()) longest = &item.Caption;
    if (!item.Entry->IsFolder() && (!largest || item.Entry->Size > largest->Size)) largest = item.Entry;
    // Each type's name is looked up only at its first row. The caption and size checks stand above
    // this line because the continue would skip them for a type already seen.
    if (item.Icon < 0 || std::size_t(item.Icon) >= seen.size() || seen[std::size_t(item.Icon)]) continue;
    seen[std::size_t(item.Icon)] = true;
    const QString name = m_types.TypeName(item.Icon);
    if (name.size() > type.size()) type = name;
  }
  // A late day of a late month at a late hour: the widest digits a date has.
  const TDateTime widestDate = EncodeDateTime({2000, 12, 28, 23, 58, 58, 0}).value_or(0);
  return {longest ? QString::fromStdU16String(*longest) : QString(), largest ? SizeText(*largest) : QString(), type,
          m_items.empty() ? QString() : ListDateTime(widestDate)};
}

void FileListModel::Clear() {
  beginResetModel();
  m_folder = nullptr;
  m_items.clear();
  endResetModel();
}

void FileListModel::Sort(int sortColumn) {
  SetSortMark(sortColumn);
  // The collation keys of the type names are made once before sorting, since the comparison runs
  // many times per row. They are indexed like Icon.
  std::vector<std::string> typeKeys(std::size_t(m_types.Count()));
  for (int i = 0; i < m_types.Count(); ++i)
    typeKeys[std::size_t(i)] = CollationKey(m_types.TypeName(i).toStdU16String());

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // order lists the old rows in their new sequence, and newRowOf is its inverse. Captions C, A, B
  // sorted ascending by name give order 1, 2, 0 and newRowOf 2, 0, 1.
  std::vector<int> order(m_items.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, so rows that compare equal keep the order they had before.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareListItems(m_items[std::size_t(a)], m_items[std::size_t(b)], sortColumn, typeKeys) < 0;
  });
  std::vector<int> newRowOf(m_items.size());
  std::vector<ListItem> sorted;
  sorted.reserve(m_items.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    newRowOf[std::size_t(order[i])] = int(i);
    sorted.push_back(std::move(m_items[std::size_t(order[i])]));
  }
  m_items = std::move(sorted);
  // Selection and current item rest on persistent indexes, so each one is moved to its entry's new
  // row. This belongs between the two layout signals: views save their state at the first and read
  // it back at the second.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before) after << index(newRowOf[std::size_t(i.row())], i.column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::SetSortMark(int sortColumn) {
  m_sortMark = sortColumn;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// The pointer leads into m_items, so the next Fill, Sort or Clear leaves it dangling. A row
// outside the list gives null, which EntryAt passes on and CaptionAt turns into an empty text.
const ListItem* FileListModel::ItemAt(int row) const {
  return row >= 0 && std::size_t(row) < m_items.size() ? &m_items[std::size_t(row)] : nullptr;
}

velDiskImageFile* FileListModel::EntryAt(int row) const {
  const ListItem* item = ItemAt(row);
  return item ? item->Entry : nullptr;
}

QString FileListModel::CaptionAt(int row) const {
  const ListItem* item = ItemAt(row);
  return item ? QString::fromStdU16String(item->Caption) : QString();
}

// Compares exactly, case included, with the captions as filled, which may be short names. The
// first of several equal captions wins.
int FileListModel::RowOfCaption(const QString& caption) const {
  const std::u16string wanted = caption.toStdU16String();
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].Caption == wanted) return int(i);
  return -1;
}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QString FileListModel::SizeText(const velDiskImageFile& entry) {
  if (entry.IsFolder()) return {};
  return QString::fromStdString(GroupDigits(entry.Size, " "));
}

QString FileListModel::ModifiedText(const velDiskImageFile& entry) {
  if (entry.IsDotDot()) return {};
  return ListDateTime(entry.Modified());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // This also turns away a row past the current end, which would otherwise read outside m_items.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const ListItem& item = m_items[std::size_t(index.row())];
  const velDiskImageFile& e = *item.Entry;
  const int column = index.column() + 1;
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case ColumnName: return QString::fromStdU16String(item.Caption);
        case ColumnSize: return SizeText(e);
        case ColumnType: return e.IsDotDot() ? QString() : m_types.TypeName(item.Icon);
        case ColumnModified: return ModifiedText(e);
      }
      break;
    case Qt::DecorationRole:
      if (column == ColumnName) return m_types.Icon(item.Icon);
      break;
    case Qt::ForegroundRole:
      if (e.Damaged) return QBrush(DamageColour());
      break;
    case Qt::TextAlignmentRole:
      if (column == ColumnSize) return int(Qt::AlignRight | Qt::AlignVCenter);
      break;
    default: break;
  }
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
  static const char* const kCaptions[] = {QT_TR_NOOP("Name"), QT_TR_NOOP("Size"), QT_TR_NOOP("Type"),
                                          QT_TR_NOOP("Modified")};
  if (role == Qt::DisplayRole) return tr(kCaptions[section]);
  if (role == Qt::TextAlignmentRole) return int((section == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  // The sign of the mark is the direction: -2 puts the descending arrow on section 1, Size, and 0
  // puts no arrow anywhere.
  if (role == Qt::DecorationRole && m_sortMark != 0 && std::abs(m_sortMark) == section + 1)
    return m_types.Icon(m_sortMark > 0 ? tqFileInfoManager::SortAscendingIndex
                                       : tqFileInfoManager::SortDescendingIndex);
  return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Without ItemIsDragEnabled the views start no drag of their own; TDragOut watches the mouse for
  // that.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace vel::ui
