#pragma once
// The folder tree: one root node "\" carrying the image's root entry and, below
// it, every child folder except "." and "..", siblings in the locale's
// case-sensitive order of their captions. Nodes are entries (internalPointer);
// children lists are built when a node is first asked for.
#include <QAbstractItemModel>
#include <QIcon>
#include <unordered_map>
#include <vector>

#include "image/vel_DiskImageFile.h"

namespace vel::ui {

class FolderTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit FolderTreeModel(QObject* parent = nullptr);

  // Shows the tree of root (none: empty), captioned by ShortName when shortNames.
  void SetRoot(velDiskImageFile* root, bool shortNames);
  // A folder of a partially opened image that loading never reached: every folder
  // read keeps its ".." record, so one without it was left empty by the cancel.
  static bool NotRead(const velDiskImageFile& folder);
  velDiskImageFile* Root() const { return m_root; }
  bool ShortNames() const { return m_shortNames; }

  static velDiskImageFile* EntryOf(const QModelIndex& index);
  // The node of a folder of the shown tree; invalid for anything else.
  QModelIndex IndexOf(const velDiskImageFile* folder) const;
  // The caption of a folder as the tree, the path box and the list show it.
  QString Caption(const velDiskImageFile& folder) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  const std::vector<velDiskImageFile*>& ChildFolders(const velDiskImageFile* folder) const;
  int RowOf(const velDiskImageFile* folder) const;

  velDiskImageFile* m_root = nullptr;
  bool m_shortNames = false;
  QIcon m_folderIcon;
  mutable std::unordered_map<const velDiskImageFile*, std::vector<velDiskImageFile*>> m_children;
  mutable std::unordered_map<const velDiskImageFile*, int> m_rows;
};

}  // namespace vel::ui
