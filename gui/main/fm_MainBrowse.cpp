// Browsing in the main window: the folder tree, the path box and the file list,
// going up and into folders, the selection summary and the pop-up menus.
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QTreeView>

#include "common/Formatting.h"
#include "gui/base/CoreTexts.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/MessageBoxes.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_Main.h"
#include "gui/properties/fm_FileProperties.h"
#include "image/vel_DiskImage.h"
#include "ui_fm_Main.h"

namespace vel::ui {

// ---- Tree, path box and navigation -----------------------------------------

void TfmMain::BuildFolderTree(velDiskImageFile* root) {
  // The tree model gets the same name view that the file list is filled with, so captions agree in
  // both. Row 0 at the top level is the root's node.
  m_treeModel->SetRoot(root, ShortNames());
  const QModelIndex rootIndex = m_treeModel->index(0, 0);
  m_ui->TreeView->expand(rootIndex);
  m_ui->TreeView->setCurrentIndex(rootIndex);  // shows the root through TreeViewChange
}

// Runs when the tree's current node changes, by the user or by code. While m_filling is set the
// change comes in the middle of ShowFolder, which may itself be moving the current node, so it is
// ignored; otherwise the folder would be shown again from inside its own display.
void TfmMain::TreeViewChange(const QModelIndex& current) {
  if (m_filling) return;
  velDiskImageFile* entry = FolderTreeModel::EntryOf(current);
  if (!entry) return;
  ShowFolder(true, entry);
}

// ShowFolder empties and refills the path box, which changes the box's index several times;
// m_filling keeps those changes from navigating. Each item carries its folder's address as a
// number, so an item is usable only as long as the tree it was built from.
void TfmMain::TreeComboChange(int index) {
  if (m_filling || index < 0 || index >= m_ui->TreeCombo->count()) return;
  auto* entry = reinterpret_cast<velDiskImageFile*>(m_ui->TreeCombo->itemData(index).value<quintptr>());
  if (!entry) return;
  ShowFolder(false, entry);
}

// Tree, path box, double click and "up" all come through here, so this is where m_currentFolder,
// the tree node, the path box, the list and the folder state are brought into step. fromTree means
// the tree already stands on the folder and must not be moved. A null folder leaves everything as
// it was.
void TfmMain::ShowFolder(bool fromTree, velDiskImageFile* folder) {
  if (!folder) return;
  m_filling = true;
  m_currentFolder = folder;

  // Walks up the Parent links and inserts at the front, so the root ends up first and the folder
  // itself last.
  std::vector<velDiskImageFile*> levels;
  for (velDiskImageFile* f = folder; f; f = f->Parent) levels.insert(levels.begin(), f);

  if (!fromTree) {
    const QModelIndex node = m_treeModel->IndexOf(folder);
    if (node.isValid()) {
      // Opens the ancestors so that the node is visible before it is made current and scrolled to.
      for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) m_ui->TreeView->expand(up);
      m_ui->TreeView->setCurrentIndex(node);
      m_ui->TreeView->scrollTo(node);
    }
  }

  QComboBox* combo = m_ui->TreeCombo;
  combo->setUpdatesEnabled(false);
  combo->clear();
  const QIcon closed = tqFileInfoManager::Instance().Icon(tqFileInfoManager::FolderIndex);
  const QIcon open = tqFileInfoManager::Instance().Icon(tqFileInfoManager::OpenFolderIndex);
  for (std::size_t level = 0; level < levels.size(); ++level) {
    const bool last = level + 1 == levels.size();
    // Three spaces per level: the root has none, a folder two levels below it has six. The last
    // entry, the folder shown, gets the open icon.
    const QString indent(int(level) * 3, QChar(' '));
    combo->addItem(last ? open : closed, indent + DisplayName(*levels[level]),
                   QVariant::fromValue(reinterpret_cast<quintptr>(levels[level])));
  }
  combo->setCurrentIndex(combo->count() - 1);
  combo->setUpdatesEnabled(true);

  // m_filling is still set here because the fill can process events, and tree or path box changes
  // arriving then must not start another folder.
  FillFileList(folder);
  m_ui->UpDir->setEnabled(folder->Parent != nullptr);
  // Tested before Damaged, so that a folder that was not read gets its own text whatever its
  // Damaged flag says.
  if (FolderTreeModel::NotRead(*folder))
    SetFolderState(tr("Folder was not read"), true);
  else
    SetFolderState(folder->Damaged ? tr("Folder is damaged") : tr("Folder is OK"), folder->Damaged);
  m_filling = false;
}

void TfmMain::FillFileList(velDiskImageFile* folder) {
  const int count = folder->Count();
  // Only a count above kLargeFolder swaps the list for the progress text; a folder of exactly that
  // size is filled with the list in view.
  const bool large = count > kLargeFolder;
  if (large) {
    m_ui->ErrorMsgLabel->setText(CoreText(LargeFolderProgressText(0, count)));
    ShowListPage(false);
  }
  QElapsedTimer sincePump;
  sincePump.start();
  int shownPercent = 0;
  m_listModel->Fill(folder, ShortNames(), [&](int done, int total) {
    // Repaints the text only when the whole percentage changes: 1500 of 6000 gives 25, and 1530
    // still gives 25, so nothing is redrawn. The LL factor makes the product 64-bit, which keeps
    // large counts from overflowing an int.
    if (large && done * 100LL / total != shownPercent) {
      shownPercent = int(done * 100LL / total);
      m_ui->ErrorMsgLabel->setText(CoreText(LargeFolderProgressText(done, total)));
    }
    // Keep the window alive, but not at the cost of a slow fill.
    if (sincePump.elapsed() >= 30) {
      QCoreApplication::processEvents();
      sincePump.restart();
    }
  });
  m_ui->ListView->FitColumns(m_listModel->WidestTexts());
  if (large) ShowListPage(true);
  UpdateSelectionSummary();
}

void TfmMain::UpDirExecute() {
  if (!m_currentFolder || !m_currentFolder->Parent) return;
  // Taken before ShowFolder replaces m_currentFolder. The caption then finds the folder just left
  // in its parent's list; when no row matches, the current row is left alone.
  const QString previous = DisplayName(*m_currentFolder);
  ShowFolder(false, m_currentFolder->Parent);
  const int row = m_listModel->RowOfCaption(previous);
  if (row >= 0) m_ui->ListView->SetCurrentRow(row, true);
}

// ---- The list ---------------------------------------------------------------

void TfmMain::ListViewColumnClick(int column) {
  // Columns outside 1 to 4 count as column 0. NextSortColumn needs the old value too, so the
  // result depends on the order in force as well as on the column clicked.
  if (column < 1 || column > 4) column = 0;
  m_sortColumn = NextSortColumn(m_sortColumn, column);
  m_listModel->Sort(m_sortColumn);
}

void TfmMain::ListViewSelectItem(const QItemSelection& selected) {
  QItemSelectionModel* selection = m_ui->ListView->Selection();
  for (const QItemSelectionRange& range : selected) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      const velDiskImageFile* e = m_listModel->EntryAt(row);
      // ".." can have the focus but is never selected.
      if (e && e->IsDotDot())
        selection->select(m_listModel->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
  }
  UpdateSelectionSummary();
}

void TfmMain::UpdateSelectionSummary() {
  QItemSelectionModel* selection = m_ui->ListView->Selection();
  QModelIndexList rows = selection->selectedRows(0);
  // selectedRows promises no order. After sorting, the front row is the topmost one, and its
  // caption is the one handed to the summary: with rows 7 and 3 selected, that of row 3.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<const velDiskImageFile*> entries;
  entries.reserve(std::size_t(rows.size()));
  for (const QModelIndex& i : rows) entries.push_back(m_listModel->EntryAt(i.row()));
  const int firstRow = rows.isEmpty() ? -1 : rows.front().row();
  m_ui->mmFileProperties->setEnabled(!entries.empty());
  const std::string first = firstRow >= 0 ? m_listModel->CaptionAt(firstRow).toStdString() : std::string();
  SetSelectionText(CoreText(SelectionSummary(entries, first)));
}

// The selected items in list order, the focused one first, ".." left out.
void TfmMain::mmFilePropertiesClick() {
  QModelIndexList rows = m_ui->ListView->Selection()->selectedRows(0);
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const int focused = m_ui->ListView->CurrentRow();
  std::vector<std::u16string> names;
  for (const QModelIndex& i : rows) {
    const velDiskImageFile* entry = m_listModel->EntryAt(i.row());
    if (!entry || entry->IsDotDot()) continue;
    // With rows 2, 5 and 8 selected and the focus on 5, the order becomes 5, 2, 8.
    if (i.row() == focused)
      names.insert(names.begin(), entry->Name.str());
    else
      names.push_back(entry->Name.str());
  }
  if (names.empty()) return;
  m_info->FileProperties().Show(m_image.get(), m_currentFolder, ShortNames(), names);
}

// The root's node shows the image properties, any other node its folder's.
void TfmMain::fldPropertiesClick() {
  velDiskImageFile* entry = FolderTreeModel::EntryOf(m_ui->TreeView->currentIndex());
  if (!m_image || !entry) return;
  // The root has no parent folder to be looked up in by name, so its properties go through the
  // image action, and only while that is enabled.
  if (!entry->Parent) {
    if (m_ui->acImageProperties->isEnabled()) m_ui->acImageProperties->trigger();
    return;
  }
  m_info->FileProperties().Show(m_image.get(), entry->Parent, ShortNames(), {entry->Name.str()});
}

void TfmMain::ListViewEnter() {
  FileListView* list = m_ui->ListView;
  // Gives the list a current row when it has none, since ListViewEnterKey does nothing without
  // one. An existing current row is kept.
  if (m_listModel->rowCount() > 0 && list->CurrentRow() < 0) list->SetCurrentRow(0, false);
}

void TfmMain::ListViewDblClick() {
  if (!m_currentFolder) return;
  FileListView* list = m_ui->ListView;
  const QModelIndexList rows = list->Selection()->selectedRows();
  const velDiskImageFile* focused = m_listModel->EntryAt(list->CurrentRow());
  // ".." is never left selected, so going up shows as an empty selection with the focus on "..".
  if (rows.isEmpty()) {
    if (focused && focused->IsDotDot() && m_ui->UpDir->isEnabled()) UpDirExecute();
    return;
  }
  // With several items selected only the topmost is opened: rows 7, 3 and 5 give row 3.
  int first = rows.front().row();
  for (const QModelIndex& i : rows) first = std::min(first, i.row());
  velDiskImageFile* entry = m_listModel->EntryAt(first);
  if (!entry) {
    ShowError(this, "Vellicor",
              tr("Unable to locate the specified file or folder in the image file.\n\n"
                 "Possibly, the image file is damaged."));
    return;
  }
  if (entry->IsFolder()) {
    ShowFolder(false, entry);
    return;
  }
  OpenEntry(entry);
}

void TfmMain::ListViewEnterKey() {
  FileListView* list = m_ui->ListView;
  const int row = list->CurrentRow();
  if (row < 0) return;
  // Read before ListViewDblClick, which may refill the list and leave another entry at this row.
  const velDiskImageFile* focused = m_listModel->EntryAt(row);
  const bool anySelected = list->Selection()->hasSelection();
  if (!anySelected && !(focused && focused->IsDotDot())) return;
  ListViewDblClick();
  // After entering a folder the first row becomes current. Going up through ".." is left out
  // because UpDirExecute has already moved to the folder just left.
  if (m_listModel->rowCount() > 0 && focused && focused->IsFolder() && !focused->IsDotDot())
    list->SetCurrentRow(0, false);
}

void TfmMain::ListViewContextPopup(const QPoint& globalPos, int row) {
  if (!m_currentFolder) return;
  if (row < 0) {
    m_listViewGlobal->popup(globalPos);
    return;
  }
  const velDiskImageFile* entry = m_listModel->EntryAt(row);
  if (entry && entry->IsDotDot()) return;
  // Done before the selected rows are counted below, so that the count reflects the state after
  // the click.
  m_ui->ListView->SetCurrentRow(row, false);
  const bool oneFile = entry && !entry->IsFolder() && m_ui->ListView->Selection()->selectedRows().size() <= 1;
  m_fileContextMenu->findChild<QAction*>("fmOpenAs")->setEnabled(oneFile);
  m_fileContextMenu->popup(globalPos);
}

void TfmMain::TreeViewContextPopup(const QPoint& pos) {
  if (!m_treeModel->Root()) return;
  const QModelIndex at = m_ui->TreeView->indexAt(pos);
  const QPoint global = m_ui->TreeView->viewport()->mapToGlobal(pos);
  if (!at.isValid()) {
    m_foldersGlobal->popup(global);
    return;
  }
  const velDiskImageFile* entry = FolderTreeModel::EntryOf(at);
  // The menu is shared by all nodes, so the text is set on each popup. A node without a parent is
  // the root, the same test by which fldPropertiesClick picks the image properties.
  m_foldersContext->findChild<QAction*>("fldProperties")
      ->setText(entry && !entry->Parent ? tr("Image &Properties") : tr("&Properties..."));
  // fldPropertiesClick works on the tree's current node, so the node clicked must become current
  // before the menu opens.
  m_ui->TreeView->setCurrentIndex(at);
  m_foldersContext->popup(global);
}

}  // namespace vel::ui
