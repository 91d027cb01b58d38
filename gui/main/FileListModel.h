#pragma once
// The rows of the file list: the children of the current folder, one row per entry,
// with the columns Name, Size, Type and Modified. One model serves all four list
// styles. It keeps pointers into the image's tree and must be cleared before that
// tree goes away.
#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "image/FileListRules.h"

namespace vel::ui {

class tqFileInfoManager;

class FileListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit FileListModel(tqFileInfoManager& types, QObject* parent = nullptr);

  // Builds the rows for folder's children in the folder's own order. progress is
  // called after every row with (rows done, total); the model changes only at the
  // end, so views never see a half-built list.
  void Fill(velDiskImageFile* folder, bool shortNames, const std::function<void(int, int)>& progress = {});
  void Clear();

  // Sorts the rows with CompareListItems; the header shows the mark of the column.
  void Sort(int sortColumn);
  // Only the header mark (the rows keep their order until the next Sort).
  void SetSortMark(int sortColumn);

  // The model shows the main window's tree, which callers may act on.
  velDiskImageFile* EntryAt(int row) const;
  const ListItem* ItemAt(int row) const;
  QString CaptionAt(int row) const;
  int RowOfCaption(const QString& caption) const;
  const velDiskImageFile* Folder() const { return m_folder; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static QString SizeText(const velDiskImageFile& entry);
  static QString ModifiedText(const velDiskImageFile& entry);
  // Per column (Name, Size, Type, Modified) the longest text the folder shown
  // holds, for sizing the columns; the Name is left empty.
  QStringList WidestTexts() const;

private:
  tqFileInfoManager& m_types;
  velDiskImageFile* m_folder = nullptr;
  std::vector<ListItem> m_items;
  int m_sortMark = ColumnName;
};

}  // namespace vel::ui
