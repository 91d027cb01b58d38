/*
 * Serves the folders of a disk image to Qt views as a one-column tree whose nodes point straight
 * at the image's entries. ChildFolders builds a folder's sorted child list on first request and
 * records each child's row, and the index, count and row lookups draw on those two caches. Going
 * up, parent and IndexOf follow the Parent links and turn them back into rows. The model owns no
 * entry and does not notice later changes to them, so SetRoot must be called before the entries go
 * away.
 */
#include "gui/main/FolderTreeModel.h"

#include <QBrush>
#include <algorithm>

#include "common/Text.h"
#include "gui/base/Colours.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/NameText.h"

namespace vel::ui {

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  // Closed folder normally, open folder on the selected node.
  tqFileInfoManager& types = tqFileInfoManager::Instance();
  const QIcon closed = types.Icon(tqFileInfoManager::FolderIndex);
  const QIcon open = types.Icon(tqFileInfoManager::OpenFolderIndex);
  // Both pictures go into one icon, so data() returns the same icon for any node and the view
  // picks the mode when it paints.
  for (int size : {16, 22, 24, 32}) {
    m_folderIcon.addPixmap(closed.pixmap(size), QIcon::Normal);
    m_folderIcon.addPixmap(open.pixmap(size), QIcon::Selected);
  }
}

void FolderTreeModel::SetRoot(velDiskImageFile* root, bool shortNames) {
  // The caches must go inside the reset: captions decide the sort order, so a change of shortNames
  // alone can make the stored rows wrong.
  beginResetModel();
  m_root = root;
  m_shortNames = shortNames;
  m_children.clear();
  m_rows.clear();
  if (m_root) m_rows[m_root] = 0;
  endResetModel();
}

velDiskImageFile* FolderTreeModel::EntryOf(const QModelIndex& index) {
  // The cast is valid because the createIndex calls here store a velDiskImageFile pointer.
  return index.isValid() ? static_cast<velDiskImageFile*>(index.internalPointer()) : nullptr;
}

QString FolderTreeModel::Caption(const velDiskImageFile& folder) const {
  const QString text = m_shortNames ? QString::fromStdString(folder.ShortName().str()) : NameText(folder.Name);
  return text.isEmpty() && folder.Parent == nullptr ? QStringLiteral("/") : text;
}

// The reference points into m_children; adding other folders leaves it valid, SetRoot does not.
const std::vector<velDiskImageFile*>& FolderTreeModel::ChildFolders(const velDiskImageFile* folder) const {
  auto it = m_children.find(folder);
  if (it != m_children.end()) return it->second;
  std::vector<std::pair<std::string, velDiskImageFile*>> keyed;
  for (int i = 0; i < folder->Count(); ++i) {
    velDiskImageFile* child = folder->Items(i);
    if (!child->IsFolder() || child->IsDot() || child->IsDotDot()) continue;
    // The sort key is computed once per child instead of in each comparison.
    keyed.emplace_back(CollationKey(Caption(*child).toStdU16String()), child);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<velDiskImageFile*> children;
  children.reserve(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    children.push_back(keyed[i].second);
    // With the items ".", "..", a file, "SRC" and "DOC", two are kept; if DOC's key sorts first,
    // DOC gets row 0 and SRC row 1.
    m_rows[keyed[i].second] = int(i);
  }
  return m_children.emplace(folder, std::move(children)).first->second;
}

int FolderTreeModel::RowOf(const velDiskImageFile* folder) const {
  if (folder == m_root) return 0;
  auto it = m_rows.find(folder);
  if (it != m_rows.end()) return it->second;
  if (!folder->Parent) return -1;
  // Called for its side effect: it fills m_rows for the siblings. A file is still absent
  // afterwards and yields -1.
  ChildFolders(folder->Parent);
  it = m_rows.find(folder);
  return it != m_rows.end() ? it->second : -1;
}

QModelIndex FolderTreeModel::IndexOf(const velDiskImageFile* folder) const {
  if (!m_root || !folder) return {};
  // Only folders of the shown tree have a node.
  const velDiskImageFile* up = folder;
  while (up->Parent) up = up->Parent;
  // Checked before RowOf, which would otherwise put lists of a foreign tree into the caches.
  if (up != m_root) return {};
  const int row = RowOf(folder);
  return row < 0 ? QModelIndex() : createIndex(row, 0, folder);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // hasIndex compares with rowCount, so past this line m_root is set and row lies within the child
  // list.
  if (!hasIndex(row, column, parent)) return {};
  if (!parent.isValid()) return createIndex(row, column, m_root);
  return createIndex(row, column, ChildFolders(EntryOf(parent))[std::size_t(row)]);
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  velDiskImageFile* e = EntryOf(child);
  if (!e || e == m_root || !e->Parent) return {};
  return IndexOf(e->Parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!m_root) return 0;
  if (!parent.isValid()) return 1;
  if (parent.column() != 0) return 0;
  return int(ChildFolders(EntryOf(parent)).size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Builds the node's child list to answer, so a folder holding only files reports no children.
bool FolderTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const velDiskImageFile& e = *EntryOf(index);
  switch (role) {
    case Qt::DisplayRole: return Caption(e);
    case Qt::DecorationRole: return m_folderIcon;
    case Qt::ForegroundRole:
      if (e.Damaged || NotRead(e)) return QBrush(DamageColour());
      break;
    case Qt::ToolTipRole:
      if (NotRead(e)) return tr("Not read: the image was opened partially");
      break;
    default: break;
  }
  return {};
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool FolderTreeModel::NotRead(const velDiskImageFile& folder) {
  if (!folder.Parent) return false;
  const velDiskImageFile* root = folder.Parent;
  while (root->Parent) root = root->Parent;
  // Only the topmost entry's flag counts; in a fully loaded image a folder without ".." is not
  // reported.
  if (!root->Incomplete) return false;
  for (int i = 0; i < folder.Count(); ++i)
    if (folder.Items(i)->IsDotDot()) return false;
  return true;
}

}  // namespace vel::ui
