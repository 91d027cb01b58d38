// The main window's views: list styles, the FAT and CD name views, a partitioned
// image's partitions and the folders pane.
#include <QActionGroup>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "gui/base/FileInfoManager.h"
#include "gui/base/Settings.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/fm_Main.h"
#include "image/FileFormats.h"
#include "image/vel_DiskImage.h"
#include "ui_fm_Main.h"

namespace vel::ui {
namespace {

// The list styles, as stored in the settings (the ListStyle number), with their
// actions in the View menu, the drop-down and the popup.
struct ListStyleRow {
  ListStyle style;
  QAction* Ui::TfmMain::*action;
};
constexpr ListStyleRow kListStyles[] = {{ListStyle::Details, &Ui::TfmMain::ViewAsDetails},
                                        {ListStyle::SmallIcons, &Ui::TfmMain::ViewAsSmallIcons},
                                        {ListStyle::List, &Ui::TfmMain::ViewAsList},
                                        {ListStyle::LargeIcons, &Ui::TfmMain::ViewAsLargeIcons}};

}  // namespace

void TfmMain::SetUpViewMenus() {
  Ui::TfmMain& ui = *m_ui;
  // List styles: one radio group for the View menu, the drop-down and the popup.
  m_styleGroup = new QActionGroup(this);
  for (const ListStyleRow& row : kListStyles) {
    QAction* action = ui.*row.action;
    m_styleGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, style = row.style] { ApplyListStyle(style); });
  }
  m_viewDropDownMenu = new QMenu(this);
  m_viewDropDownMenu->setObjectName("ViewDropDownMenu");
  m_viewDropDownMenu->addActions({ui.ViewAsLargeIcons, ui.ViewAsSmallIcons, ui.ViewAsList, ui.ViewAsDetails});
  ui.ViewAsBtn->setMenu(m_viewDropDownMenu);
  ui.ViewAsBtn->setIcon(WithFaintDisabled(style()->standardIcon(QStyle::SP_FileDialogDetailedView)));

  m_listViewGlobal = new QMenu(this);
  m_listViewGlobal->setObjectName("ListViewGlobal");
  m_flvShowFolders = m_listViewGlobal->addAction(tr("Show Folders"));
  m_flvShowFolders->setObjectName("flvShowFolders");
  m_flvShowFolders->setCheckable(true);
  connect(m_flvShowFolders, &QAction::triggered, ui.ShowFolders, [this] { m_ui->ShowFolders->trigger(); });
  m_listViewGlobal->addSeparator();
  m_listViewGlobal->addActions({ui.ViewAsLargeIcons, ui.ViewAsSmallIcons, ui.ViewAsList, ui.ViewAsDetails});
  m_listViewGlobal->addSeparator();
  m_listViewGlobal->addAction(ui.acImageProperties);

  m_foldersGlobal = new QMenu(this);
  m_foldersGlobal->setObjectName("FoldersGlobal");
  QAction* hide = m_foldersGlobal->addAction(tr("Hide Folders"));
  hide->setObjectName("fldHideFolders");
  connect(hide, &QAction::triggered, ui.ShowFolders, &QAction::trigger);
  m_foldersGlobal->addSeparator();
  m_foldersGlobal->addAction(ui.acImageProperties);

  // Name views: FAT long/short, the four CD views and a CD set's tracks share one radio group.
  auto* views = new QActionGroup(this);
  for (QAction* a : {ui.mmFAT_long, ui.mmFAT_short, ui.mmISO9660, ui.mmJoliet, ui.mmRockRidge, ui.mmUDF, ui.mmTracks})
    views->addAction(a);
  for (QAction* a : {ui.mmFAT_long, ui.mmFAT_short, ui.mmISO9660, ui.mmJoliet, ui.mmRockRidge, ui.mmUDF, ui.mmTracks})
    connect(a, &QAction::triggered, this, [this, a] { NameViewClick(NameViewOf(a)); });
}

QAction* TfmMain::ActionOfNameView(const std::string& id) const {
  if (id == "fat-long") return m_ui->mmFAT_long;
  if (id == "fat-short") return m_ui->mmFAT_short;
  if (id == "joliet") return m_ui->mmJoliet;
  if (id == "rockridge") return m_ui->mmRockRidge;
  if (id == "udf") return m_ui->mmUDF;
  if (id == "tracks") return m_ui->mmTracks;
  if (id == "iso9660") return m_ui->mmISO9660;
  return nullptr;  // a view of its own (exFAT) has no menu item
}

std::string TfmMain::NameViewOf(const QAction* action) const {
  for (const char* id : {"fat-long", "fat-short", "iso9660", "joliet", "rockridge", "udf", "tracks"})
    if (ActionOfNameView(id) == action) return id;
  return {};
}

void TfmMain::NameViewClick(const std::string& view) {
  if (!m_image || !m_image->HasNameView(view)) return;
  const std::string previous = m_image->CurrentNameView();
  velDiskImageFile* previousRoot = m_image->GetRoot();
  if (view == previous || !m_image->SelectNameView(view)) {
    ActionOfNameView(previous)->setChecked(true);
    return;
  }
  velDiskImageFile* root = m_image->GetRoot();
  if (root == previousRoot) {
    // The same tree under other names: stay in the folder shown.
    velDiskImageFile* folder = m_currentFolder;
    ActionOfNameView(view)->setChecked(true);
    BuildFolderTree(root);
    ShowFolder(false, folder);
    return;
  }
  if (root->Incomplete) {
    // Loading was cancelled: forget the part read, so the next request loads it
    // again, and go back to the view shown before.
    root->Clear();
    m_image->SelectNameView(previous);
    ActionOfNameView(previous)->setChecked(true);
    return;
  }
  MarkCaptureDamageOfTree();  // the new tree's entries
  BuildFolderTree(root);
  ActionOfNameView(view)->setChecked(true);
}

void TfmMain::BuildPartitionItems() {
  if (m_partitionItems) {
    // Another partition of the same image: the items stay (one of them may be the
    // sender of the switch), the check moves.
    const QString current = QStringLiteral("mmPartition%1").arg(m_image->CurrentPartition);
    for (QAction* item : m_partitionItems->findChildren<QAction*>()) item->setChecked(item->objectName() == current);
    return;
  }
  if (m_image->Partitions.empty()) return;
  m_partitionItems = new QObject(this);
  m_ui->mnView->addSeparator()->setParent(m_partitionItems);
  auto* group = new QActionGroup(m_partitionItems);
  for (const DiskPartition& p : m_image->Partitions) {
    auto* item = new QAction(QString::fromStdString(PartitionCaption(p)), m_partitionItems);
    item->setObjectName(QStringLiteral("mmPartition%1").arg(p.Number));
    item->setCheckable(true);
    item->setEnabled(p.HoldsFat());
    item->setChecked(p.Number == m_image->CurrentPartition);
    group->addAction(item);
    m_ui->mnView->addAction(item);
    const int number = p.Number;
    connect(item, &QAction::triggered, this, [this, number] { PartitionClick(number); });
  }
}

void TfmMain::PartitionClick(int number) {
  if (!m_image || number == m_image->CurrentPartition) return;
  const int previous = m_image->CurrentPartition;
  // The tree is read again into the same root: let go of its entries first.
  m_currentFolder = nullptr;
  m_treeModel->SetRoot(nullptr, false);
  m_listModel->Clear();
  if (!m_image->SelectPartition(number) || m_image->GetRoot()->Incomplete) {
    // Another file system than the one shown (exFAT beside FAT, say) takes its own
    // reader: the partition is opened anew. A load that was cancelled or a
    // partition no reader takes up goes back to the one shown.
    std::unique_ptr<velDiskImage> other = OpenDiskImage(m_image->FileName, number);
    if (other->IsOpen && !other->NoFileSystem && other->CurrentPartition == number && !other->GetRoot()->Incomplete)
      m_image = std::move(other);
    else
      m_image->SelectPartition(previous);
  }
  MarkCaptureDamageOfTree();
  BuildFolderTree(m_image->GetRoot());
  ShowImage();
}

void TfmMain::ShowFoldersExecute(bool checked) {
  m_ui->TreePanel->setVisible(checked);
  if (m_flvShowFolders) m_flvShowFolders->setChecked(checked);
  WriteSettingBool(key::ShowFolders, checked);
  if (m_ui->ListView->isVisible()) m_ui->ListView->Current()->setFocus();
}

QAction* TfmMain::ActionOfListStyle(ListStyle style) const {
  for (const ListStyleRow& row : kListStyles)
    if (row.style == style) return (*m_ui).*row.action;
  return nullptr;
}

std::optional<ListStyle> TfmMain::StoredListStyle() {
  const int stored = ReadSettingInteger(key::ListViewStyle, 0);
  for (const ListStyleRow& row : kListStyles)
    if (int(row.style) == stored) return row.style;
  return std::nullopt;
}

void TfmMain::ApplyListStyle(ListStyle style) {
  QAction* action = ActionOfListStyle(style);
  if (!action) return;
  m_ui->ListView->SetStyle(style);
  action->setChecked(true);
  WriteSettingInteger(key::ListViewStyle, int(style));
}

}  // namespace vel::ui
