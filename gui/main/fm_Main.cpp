#include "gui/main/fm_Main.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include "app/CommandLine.h"
#include "common/DriveKind.h"
#include "common/ErrorDesc.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/RecentLists.h"
#include "gui/base/Settings.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_FileExtracting.h"
#include "gui/extract/fm_OpenWith.h"
#include "gui/extract/fm_OverwritePrompt.h"
#include "gui/main/DriveMenus.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/ImageEventHandler.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_FileAssociation.h"
#include "gui/main/fm_InternalError.h"
#include "gui/main/fm_OpenProgress.h"
#include "gui/properties/fm_FileProperties.h"
#include "image/FileFormats.h"
#include "image/MediaRules.h"
#include "shell/Associations.h"
#include "ui_fm_Main.h"

namespace vel::ui {
namespace {

// The no-image hint names only the commands the menus show.
QString IdleHint(bool captureShown) {
  return captureShown ? QStringLiteral(
                            "Use the File > Open menu command to open a disk image file, or create a new "
                            "disk image using the Image > Capture commands.")
                      : QStringLiteral("Use the File > Open menu command to open a disk image file.");
}
const QString kReadingHint = QStringLiteral("Reading folder contents. Please wait...");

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

QIcon MediaKindIcon(int kind) {
  switch (kind) {
    case DriveFloppy:
    case DriveFloppy35:
    case DriveFloppy525: return ThemeIcon({"media-floppy"}, QStyle::SP_DriveFDIcon);
    case DriveHardDisk: return ThemeIcon({"drive-harddisk"}, QStyle::SP_DriveHDIcon);
    case DriveCdRom: return ThemeIcon({"media-optical", "drive-optical"}, QStyle::SP_DriveCDIcon);
    case DriveRemovable: return ThemeIcon({"drive-removable-media"}, QStyle::SP_DriveHDIcon);
    default: return {};
  }
}

// Keeps a word-wrapped label as tall as its text needs at its current width, so the
// information panel grows with a long file system name instead of clipping it.
class WrapHeight : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* label = static_cast<QLabel*>(watched);
      const int needed = label->heightForWidth(label->width());
      if (needed > 0 && needed != label->minimumHeight()) label->setMinimumHeight(needed);
    }
    return false;
  }
};

// Runs an action on a left click of the widgets it watches, when the action is enabled.
class ClickRuns : public QObject {
public:
  ClickRuns(QAction* action, QObject* parent) : QObject(parent), m_action(action) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        m_action->isEnabled()) {
      m_action->trigger();
      return true;
    }
    return false;
  }

private:
  QAction* m_action;
};

// Names the menu bar's overflow pop-up, which the menu bar makes only when its
// menus first do not fit; the child is named once it is fully made.
class NameOverflowMenu : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) {
      QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
      QMetaObject::invokeMethod(
          this,
          [child] {
            auto* menu = qobject_cast<QMenu*>(child.data());
            if (menu && menu->title().isEmpty() && menu->accessibleName().isEmpty())
              menu->setAccessibleName("More Menus");
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

QIcon DamageMark() { return ThemeIcon({"dialog-warning", "emblem-important"}, QStyle::SP_MessageBoxWarning); }

}  // namespace

TfmMain::TfmMain(std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TfmMain>()), m_args(std::move(args)) {
  m_ui->setupUi(this);
  setAcceptDrops(true);

  // The loading window, bound to every image this program opens.
  m_progress = std::make_unique<TfmOpenProgress>();
  m_progress->SetMainWindow(this);
  m_overwrite = std::make_unique<TfmOverwritePrompt>();
  m_extractForm = std::make_unique<TfmExtractForm>();
  m_extractForm->SetMainWindow(this);
  m_extractDialog = std::make_unique<TExtractDialog>(this);
  m_events = std::make_unique<TDiskImageEventHandler>(*m_progress, *m_extractForm, *m_overwrite);
  m_drives = std::make_unique<TDriveCommands>(*this);
  m_info = std::make_unique<TInfoWindows>(this);
  SetErrorDescPresenter([this](const TErrorDesc& d) {
    // Internal failures get the window with the error report; where a presenter
    // stands in for message boxes (tests), it hears of them instead.
    if (d.Internal && !MessagePresenterReplaced())
      m_info->InternalError().ShowInternalError(d);
    else
      ShowError(isVisible() ? this : nullptr, d.Internal ? "Internal Error" : "Vellicor",
                QString::fromStdString(d.Text));
  });

  SetCaption({});
  ShowIdleHint();

  tqFileInfoManager& types = tqFileInfoManager::Instance();
  m_listModel = new FileListModel(types, this);
  m_treeModel = new FolderTreeModel(this);
  m_ui->ListView->SetModel(m_listModel);
  m_ui->TreeView->setModel(m_treeModel);
  m_listModel->SetSortMark(m_sortColumn);

  SetUpActions();
  SetUpStatusBar();
  SetUpAccessibleNames();
  m_ui->FSName->installEventFilter(new WrapHeight(m_ui->FSName));
  // A click anywhere on the image information panel shows the image properties.
  auto* infoClick = new ClickRuns(m_ui->acImageProperties, this);
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->ImageInfoPanel, m_ui->ImageIcon, m_ui->DiskLabel,
                                                    m_ui->FSName, m_ui->TotalSize})
    w->installEventFilter(infoClick);

  // The folders pane: stored width, 260 when none was stored.
  int treeWidth = ReadSettingInteger(key::TreeWidth, 0);
  if (treeWidth <= 0) treeWidth = 260;
  m_ui->Splitter->setStretchFactor(0, 0);
  m_ui->Splitter->setStretchFactor(1, 1);
  m_ui->Splitter->setSizes({treeWidth, std::max(100, width() - treeWidth)});

  BuildRecentFilesMenu();

  // Set to the opposite of the stored state, then run once: that applies and stores it.
  m_ui->ShowFolders->setChecked(!ReadSettingBool(key::ShowFolders, true));
  m_ui->ShowFolders->trigger();

  CloseImage();
}

TfmMain::~TfmMain() {
  SetErrorDescPresenter({});
  m_listModel->Clear();
  m_treeModel->SetRoot(nullptr, false);
}

FileListView* TfmMain::List() const { return m_ui->ListView; }

void TfmMain::SetUpActions() {
  Ui::TfmMain& ui = *m_ui;
  connect(ui.mmOpen, &QAction::triggered, this, &TfmMain::mmOpenClick);
  connect(ui.mmExit, &QAction::triggered, this, &QWidget::close);
  ui.acExtractTo->setVisible(true);
  connect(ui.acExtractTo, &QAction::triggered, this, [this] { acExtractToExecute(true); });
  connect(ui.UpDir, &QAction::triggered, this, &TfmMain::UpDirExecute);
  ui.acImageProperties->setVisible(true);
  ui.acImageProperties->setIcon(WithFaintDisabled(ThemeIcon({"document-properties"}, QStyle::SP_FileDialogInfoView)));
  ui.ImagePropertiesBtn->setDefaultAction(ui.acImageProperties);
  connect(ui.acImageProperties, &QAction::triggered, this, [this] { m_info->ShowImageProperties(m_image.get()); });
  ui.mmFileProperties->setVisible(true);
  connect(ui.mmFileProperties, &QAction::triggered, this, &TfmMain::mmFilePropertiesClick);
  ui.FileAssociations1->setVisible(true);
  connect(ui.FileAssociations1, &QAction::triggered, this,
          [this] { m_info->AssociationForm().EditForm(ImageExtensions()); });
  connect(ui.ShowFolders, &QAction::triggered, this, &TfmMain::ShowFoldersExecute);
  ui.mmOpen->setIcon(WithFaintDisabled(ThemeIcon({"document-open"}, QStyle::SP_DialogOpenButton)));
  // The style's arrow is drawn at full strength; a theme's symbolic grey one looks disabled.
  ui.UpDir->setIcon(WithFaintDisabled(style()->standardIcon(QStyle::SP_ArrowUp)));
  ui.ShowFolders->setIcon(WithFaintDisabled(ThemeIcon({"folder"}, QStyle::SP_DirIcon)));
  ui.ViewAsDetails->setIcon(WithFaintDisabled(style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
  ui.ViewAsList->setIcon(WithFaintDisabled(style()->standardIcon(QStyle::SP_FileDialogListView)));
  ui.UpDirBtn->setDefaultAction(ui.UpDir);
  ui.ShowFoldersBtn->setDefaultAction(ui.ShowFolders);
  ui.UpDirBtn->setToolTip("Level Up");
  connect(ui.CloseFolders, &QToolButton::clicked, ui.ShowFolders, &QAction::trigger);
  ui.CloseFolders->setText(QString(QChar(0x2715)));  // a thin cross
  ui.CloseFolders->setStyleSheet("QToolButton { color: white; border: none; padding: 0 3px; }");

  SetUpViewMenus();
  SetUpCommands();
  SetUpImageMenu();
  SetUpTreeAndList();
}

void TfmMain::SetUpViewMenus() {
  Ui::TfmMain& ui = *m_ui;
  // List styles: one radio group for the View menu, the drop-down and the popup.
  m_styleGroup = new QActionGroup(this);
  for (const ListStyleRow& row : kListStyles) {
    QAction* action = ui.*row.action;
    m_styleGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, style = int(row.style)] { ApplyListStyle(style); });
  }
  m_viewDropDownMenu = new QMenu(this);
  m_viewDropDownMenu->setObjectName("ViewDropDownMenu");
  m_viewDropDownMenu->addActions({ui.ViewAsLargeIcons, ui.ViewAsSmallIcons, ui.ViewAsList, ui.ViewAsDetails});
  ui.ViewAsBtn->setMenu(m_viewDropDownMenu);
  ui.ViewAsBtn->setIcon(WithFaintDisabled(style()->standardIcon(QStyle::SP_FileDialogDetailedView)));

  m_listViewGlobal = new QMenu(this);
  m_listViewGlobal->setObjectName("ListViewGlobal");
  m_flvShowFolders = m_listViewGlobal->addAction("Show Folders");
  m_flvShowFolders->setObjectName("flvShowFolders");
  m_flvShowFolders->setCheckable(true);
  connect(m_flvShowFolders, &QAction::triggered, ui.ShowFolders, [this] { m_ui->ShowFolders->trigger(); });
  m_listViewGlobal->addSeparator();
  m_listViewGlobal->addActions({ui.ViewAsLargeIcons, ui.ViewAsSmallIcons, ui.ViewAsList, ui.ViewAsDetails});
  m_listViewGlobal->addSeparator();
  m_listViewGlobal->addAction(ui.acImageProperties);

  m_foldersGlobal = new QMenu(this);
  m_foldersGlobal->setObjectName("FoldersGlobal");
  QAction* hide = m_foldersGlobal->addAction("Hide Folders");
  hide->setObjectName("fldHideFolders");
  connect(hide, &QAction::triggered, ui.ShowFolders, &QAction::trigger);
  m_foldersGlobal->addSeparator();
  m_foldersGlobal->addAction(ui.acImageProperties);

  // Name views: FAT long/short and the four CD views share one radio group.
  auto* views = new QActionGroup(this);
  for (QAction* a : {ui.mmFAT_long, ui.mmFAT_short, ui.mmISO9660, ui.mmJoliet, ui.mmRockRidge, ui.mmUDF})
    views->addAction(a);
  for (QAction* a : {ui.mmFAT_long, ui.mmFAT_short, ui.mmISO9660, ui.mmJoliet, ui.mmRockRidge, ui.mmUDF})
    connect(a, &QAction::triggered, this, [this, a] { NameViewClick(NameViewOf(a)); });
}

void TfmMain::SetUpImageMenu() {
  Ui::TfmMain& ui = *m_ui;
  m_drives->BuildDriveMenus(ui.mnImage);
  // Menus whose every entry belongs to a command not built yet stay out of sight.
  for (QMenu* menu : {ui.mnImage, ui.mnHelp}) {
    bool anyVisible = false;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isVisible()) anyVisible = true;
    menu->menuAction()->setVisible(anyVisible);
  }

  // The image-dependent part of the Image menu starts at its first separator after the top.
  const QList<QAction*> imageMenu = ui.mnImage->actions();
  m_imageCommandsStart = int(imageMenu.size());
  for (int i = 1; i < imageMenu.size(); ++i)
    if (imageMenu[i]->isSeparator()) {
      m_imageCommandsStart = i;
      break;
    }
}

void TfmMain::SetUpTreeAndList() {
  Ui::TfmMain& ui = *m_ui;
  // Tree and path box.
  connect(ui.TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { TreeViewChange(current); });
  connect(ui.TreeView, &QWidget::customContextMenuRequested, this, &TfmMain::TreeViewContextPopup);
  connect(ui.TreeCombo, qOverload<int>(&QComboBox::activated), this, &TfmMain::TreeComboChange);
  ui.TreeCombo->setIconSize(QSize(16, 16));
  connect(ui.Splitter, &QSplitter::splitterMoved, this,
          [this] { WriteSettingInteger(key::TreeWidth, m_ui->TreePanel->width()); });

  // The list.
  FileListView* list = ui.ListView;
  connect(list, &FileListView::ItemDoubleClicked, this, &TfmMain::ListViewDblClick);
  connect(list, &FileListView::EnterPressed, this, &TfmMain::ListViewEnterKey);
  connect(list, &FileListView::BackspacePressed, this, [this] {
    if (m_ui->UpDir->isEnabled()) UpDirExecute();
    m_ui->ListView->Current()->setFocus();
  });
  connect(list, &FileListView::ColumnClicked, this, &TfmMain::ListViewColumnClick);
  connect(list, &FileListView::FocusEntered, this, &TfmMain::ListViewEnter);
  connect(list, &FileListView::ContextMenuAt, this, &TfmMain::ListViewContextPopup);
  connect(list->Selection(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) { ListViewSelectItem(selected); });
}

void TfmMain::SetUpStatusBar() {
  QStatusBar* bar = m_ui->StatusBar;
  m_status0 = new QLabel(bar);
  m_status0->setObjectName("StatusPanel0");
  m_status0->setMinimumWidth(180);
  auto* panel1 = new QWidget(bar);
  panel1->setObjectName("StatusPanel1Box");
  panel1->setMinimumWidth(110);
  auto* layout = new QHBoxLayout(panel1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_status1Icon = new QLabel(panel1);
  m_status1Icon->setObjectName("StatusPanel1Icon");
  m_status1Icon->setFixedSize(16, 16);
  m_status1 = new QLabel(panel1);
  m_status1->setObjectName("StatusPanel1");
  layout->addWidget(m_status1Icon);
  layout->addWidget(m_status1, 1);
  m_status2 = new QLabel(bar);
  m_status2->setObjectName("StatusPanel2");
  m_status2->setMinimumWidth(50);
  for (QLabel* l : {m_status0, m_status1, m_status2}) l->setTextFormat(Qt::PlainText);
  bar->addWidget(m_status0);
  bar->addWidget(panel1);
  bar->addWidget(m_status2, 1);
}

void TfmMain::SetUpAccessibleNames() {
  Ui::TfmMain& ui = *m_ui;
  const std::pair<QWidget*, const char*> names[] = {
      {ui.UpDirBtn, "Level Up"},
      {ui.ViewAsBtn, "File List Style"},
      {ui.ShowFoldersBtn, "Show Folders"},
      {ui.ImagePropertiesBtn, "Image Properties"},
      {ui.CloseFolders, "Close Folders"},
      {ui.TreeCombo, "Path"},
      {ui.TreeCombo->view(), "Path Levels"},
      {ui.TreeView, "Folders"},
      {m_status0, "Image Format"},
      {m_status1, "Folder State"},
      {m_status2, "Selection"},
      {m_viewDropDownMenu, "File List Style"},
      {m_listViewGlobal, "File List Menu"},
      {m_foldersGlobal, "Folders Menu"},
  };
  for (const auto& [widget, name] : names) widget->setAccessibleName(name);
  // Both list styles' views carry the one name.
  for (QAbstractItemView* view : ui.ListView->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
    view->setAccessibleName("Files");
  // The menu bar's button for menus that do not fit.
  if (auto* more = menuBar()->findChild<QToolButton*>("qt_menubar_ext_button")) more->setAccessibleName("More Menus");
  // Its pop-up is made when the menus first overflow.
  menuBar()->installEventFilter(new NameOverflowMenu(menuBar()));
}

QString TfmMain::StatusText(int panel) const {
  switch (panel) {
    case 0: return m_status0->text();
    case 1: return m_status1->text();
    case 2: return m_status2->text();
    default: return {};
  }
}

void TfmMain::SetFolderState(const QString& text, bool damaged) {
  m_status1->setText(text);
  m_status1Icon->setPixmap(damaged ? DamageMark().pixmap(16, 16) : QPixmap());
  m_status1Icon->setVisible(damaged);
}

bool TfmMain::ShortNames() const { return m_ui->mmFAT_short->isChecked(); }

QString TfmMain::DisplayName(const velDiskImageFile& entry) const {
  const QString text =
      ShortNames() ? QString::fromStdString(entry.ShortName.str()) : QString::fromStdU16String(entry.Name);
  return text.isEmpty() ? QStringLiteral("/") : text;
}

void TfmMain::SetCaption(const QString& name) {
  m_openFileName = name;
  setWindowTitle(name.isEmpty() ? m_baseCaption : QStringLiteral("%1 - %2").arg(m_baseCaption, name));
}

void TfmMain::ShowIdleHint() {
  const bool captureShown = m_ui->mnImage->menuAction()->isVisible() && m_drives && m_drives->CaptureShown();
  m_ui->ErrorMsgLabel->setText(IdleHint(captureShown));
}

void TfmMain::ShowListPage(bool list) {
  m_ui->ListViewPanel2->setCurrentWidget(list ? static_cast<QWidget*>(m_ui->ListView) : m_ui->ListViewErrorMessage);
}

// ---- Command line -----------------------------------------------------------

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_pendingCommandLine) QMetaObject::invokeMethod(this, &TfmMain::FormPaint, Qt::QueuedConnection);
}

void TfmMain::FormPaint() {
  if (!m_pendingCommandLine) return;
  m_pendingCommandLine = false;
  CommandLine cl;
  if (!ParseCommandLine(m_args, cl)) return;
  // A script running a quiet capture learns of its failure from the exit code.
  if ((cl.Mode & ModeCapture) &&
      !CaptureDriveToFile(QString::fromStdString(cl.Target), QString::fromStdString(cl.ImagePath), true))
    m_exitCode = 1;
  if (cl.Mode & ModeOpen) OpenImage(QString::fromStdString(cl.ImagePath));
  if ((cl.Mode & ModeExtract) && m_image && m_image->IsOpen) {
    // Without an overwrite handler no file already in the target is replaced.
    m_image->OnOverwrite = nullptr;
    const std::string target = cl.Target.empty() ? QDir::currentPath().toStdString() : cl.Target;
    m_image->ExtractAll(target, PreserveDates);
  }
  if (cl.Mode & ModeQuiet) close();
}

bool TfmMain::CaptureDriveToFile(const QString& drive, const QString& fileName, bool fromCommandLine) {
  return m_drives->CaptureDriveToFile(drive, fileName, fromCommandLine);
}

// ---- Opening and closing ----------------------------------------------------

void TfmMain::OpenImage(const QString& path) {
  if (m_opening || m_filling) return;
  m_opening = true;
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    ShowError(this, "Cannot open the file", QStringLiteral("The file '%1' was not found").arg(path));
    m_opening = false;
    return;
  }
  CloseImage();
  m_ui->ErrorMsgLabel->setText(kReadingHint);
  m_image = OpenDiskImage(path.toStdString());
  if (m_image->NoFileSystem) {
    ShowIdleHint();
    ShowError(this, "Cannot open the file", QStringLiteral("No file system found in '%1'.").arg(path));
    m_image.reset();
  } else if (m_image->IsOpen) {
    AddRecentFile(path);
    BuildRecentFilesMenu();
    BuildFolderTree(m_image->GetRoot());
    ShowImage();
    SetCaption(path);
  } else {
    ShowIdleHint();
    ShowError(this, "Cannot open the file",
              m_image->OpenFailed ? "Unable to open the file: access is denied.\n"
                                    "Please close any programs which may use this file."
                                  : "The file format is not supported.");
    m_image.reset();
  }
  m_opening = false;
}

QList<QAction*> TfmMain::ImageCommands() const {
  const QList<QAction*> all = m_ui->mnImage->actions();
  return all.mid(m_imageCommandsStart);
}

void TfmMain::CloseImage() {
  Ui::TfmMain& ui = *m_ui;
  SetCaption({});
  ShowIdleHint();
  m_currentFolder = nullptr;
  ui.TreeCombo->clear();
  ui.TreeCombo->setEnabled(false);
  m_treeModel->SetRoot(nullptr, false);
  ShowListPage(false);
  m_listModel->Clear();
  const QList<QAction*> view = ui.mnView->actions();
  for (int i = 1; i < view.size(); ++i) {
    if (view[i]->isSeparator()) continue;
    view[i]->setEnabled(false);
    view[i]->setChecked(false);
  }
  ui.ViewAsBtn->setEnabled(false);
  for (QAction* a : ImageCommands())
    if (!a->isSeparator()) a->setEnabled(a->objectName() == "mmBatchCapture");
  ui.UpDir->setEnabled(false);
  ui.DamagedImage->setVisible(false);
  ui.DamagedImageInd->setVisible(false);
  QFont regular = ui.DiskLabel->font();
  regular.setBold(false);
  ui.DiskLabel->setFont(regular);
  ui.DiskLabel->setText("No image file opened");
  ui.FSName->clear();
  ui.TotalSize->clear();
  ui.ImageIcon->clear();
  m_status0->clear();
  SetFolderState({}, false);
  m_status2->clear();
  delete m_partitionItems;
  m_partitionItems = nullptr;
  m_image.reset();
}

void TfmMain::UpdateWriteItems() {
  // The write items of the drive groups the machine has.
  const std::pair<const char*, MediaCommand> writeItems[] = {{"mmWriteFloppy", MediaCommand::WriteFloppy},
                                                             {"mmWriteHardDisk", MediaCommand::WriteHardDisk},
                                                             {"mmWriteRemovable", MediaCommand::WriteRemovable}};
  for (const auto& [name, command] : writeItems)
    for (QAction* a : m_ui->mnImage->actions())
      if (a->objectName() == name) a->setEnabled(m_image && MediaCommandApplies(command, m_image->MediaKind));
}

void TfmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && isEnabled()) UpdateWriteItems();
}

void TfmMain::ShowImage() {
  Ui::TfmMain& ui = *m_ui;
  ui.TreeCombo->setEnabled(true);
  ShowListPage(true);
  for (QAction* a : {ui.ViewAsLargeIcons, ui.ViewAsSmallIcons, ui.ViewAsList, ui.ViewAsDetails}) a->setEnabled(true);
  ui.ViewAsBtn->setEnabled(true);

  const std::vector<NameView> views = m_image->NameViews();
  for (const NameView& v : views) ActionOfNameView(v.Id)->setEnabled(v.Available);
  if (!views.empty()) ActionOfNameView(m_image->CurrentNameView())->setChecked(true);
  BuildPartitionItems();

  const bool damaged = m_image->GetRoot()->Damaged;
  ui.DamagedImage->setPixmap(DamageMark().pixmap(16, 16));
  ui.DamagedImage->setVisible(damaged);
  ui.DamagedImageInd->setVisible(damaged);

  for (QAction* a : ImageCommands()) a->setEnabled(true);
  UpdateWriteItems();

  const int style = ReadSettingInteger(key::ListViewStyle, 0);
  if (QAction* action = ActionOfListStyle(style)) action->trigger();

  m_flvShowFolders->setChecked(ui.ShowFolders->isChecked());

  QFont bold = ui.DiskLabel->font();
  bold.setBold(true);
  ui.DiskLabel->setFont(bold);
  ui.DiskLabel->setText(m_image->VolumeLabel.empty() ? QStringLiteral("<No label>")
                                                     : QString::fromStdString(m_image->VolumeLabel));
  const std::string fsName = m_image->FileSystemName.empty() ? m_image->GetFileSystemName() : m_image->FileSystemName;
  ui.FSName->setText(QString::fromStdString(fsName));
  ui.FSName->setMinimumHeight(ui.FSName->heightForWidth(ui.FSName->width()));
  ui.TotalSize->setText(
      QString::fromStdString(FormatSize(double(m_image->SectorCount) * double(m_image->SectorSize), true)));
  const QIcon media = MediaKindIcon(m_image->MediaKind);
  if (media.isNull())
    ui.ImageIcon->clear();
  else
    ui.ImageIcon->setPixmap(media.pixmap(32, 32));

  const QString format = QString::fromStdString(m_image->FormatName);
  m_status0->setText(m_image->GetRoot()->Incomplete ? format + " (opened partially)" : format);
  if (ui.ListView->isVisible()) ui.ListView->Current()->setFocus();
}

// ---- Tree, path box and navigation -----------------------------------------

void TfmMain::BuildFolderTree(velDiskImageFile* root) {
  m_treeModel->SetRoot(root, ShortNames());
  const QModelIndex rootIndex = m_treeModel->index(0, 0);
  m_ui->TreeView->expand(rootIndex);
  m_ui->TreeView->setCurrentIndex(rootIndex);  // shows the root through TreeViewChange
}

void TfmMain::TreeViewChange(const QModelIndex& current) {
  if (m_filling) return;
  velDiskImageFile* entry = FolderTreeModel::EntryOf(current);
  if (!entry) return;
  ShowFolder(true, entry);
}

void TfmMain::TreeComboChange(int index) {
  if (m_filling || index < 0 || index >= m_ui->TreeCombo->count()) return;
  auto* entry = reinterpret_cast<velDiskImageFile*>(m_ui->TreeCombo->itemData(index).value<quintptr>());
  if (!entry) return;
  ShowFolder(false, entry);
}

void TfmMain::ShowFolder(bool fromTree, velDiskImageFile* folder) {
  if (!folder) return;
  m_filling = true;
  m_currentFolder = folder;

  std::vector<velDiskImageFile*> levels;
  for (velDiskImageFile* f = folder; f; f = f->Parent) levels.insert(levels.begin(), f);

  if (!fromTree) {
    const QModelIndex node = m_treeModel->IndexOf(folder);
    if (node.isValid()) {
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
    const QString indent(int(level) * 3, QChar(' '));
    combo->addItem(last ? open : closed, indent + DisplayName(*levels[level]),
                   QVariant::fromValue(reinterpret_cast<quintptr>(levels[level])));
  }
  combo->setCurrentIndex(combo->count() - 1);
  combo->setUpdatesEnabled(true);

  FillFileList(folder);
  m_ui->UpDir->setEnabled(folder->Parent != nullptr);
  if (FolderTreeModel::NotRead(*folder))
    SetFolderState("Folder was not read", true);
  else
    SetFolderState(folder->Damaged ? "Folder is damaged" : "Folder is OK", folder->Damaged);
  m_filling = false;
}

void TfmMain::FillFileList(velDiskImageFile* folder) {
  const int count = folder->Count();
  const bool large = count > kLargeFolder;
  if (large) {
    m_ui->ErrorMsgLabel->setText(QString::fromStdString(LargeFolderProgressText(0, count)));
    ShowListPage(false);
  }
  QElapsedTimer sincePump;
  sincePump.start();
  int shownPercent = 0;
  m_listModel->Fill(folder, ShortNames(), [&](int done, int total) {
    if (large && done * 100LL / total != shownPercent) {
      shownPercent = int(done * 100LL / total);
      m_ui->ErrorMsgLabel->setText(QString::fromStdString(LargeFolderProgressText(done, total)));
    }
    // Keep the window alive, but not at the cost of a slow fill.
    if (sincePump.elapsed() >= 30) {
      QCoreApplication::processEvents();
      sincePump.restart();
    }
  });
  if (large) ShowListPage(true);
  UpdateSelectionSummary();
}

void TfmMain::UpDirExecute() {
  if (!m_currentFolder || !m_currentFolder->Parent) return;
  const QString previous = DisplayName(*m_currentFolder);
  ShowFolder(false, m_currentFolder->Parent);
  const int row = m_listModel->RowOfCaption(previous);
  if (row >= 0) m_ui->ListView->SetCurrentRow(row, true);
}

QAction* TfmMain::ActionOfNameView(const std::string& id) const {
  if (id == "fat-long") return m_ui->mmFAT_long;
  if (id == "fat-short") return m_ui->mmFAT_short;
  if (id == "joliet") return m_ui->mmJoliet;
  if (id == "rockridge") return m_ui->mmRockRidge;
  if (id == "udf") return m_ui->mmUDF;
  return m_ui->mmISO9660;
}

std::string TfmMain::NameViewOf(const QAction* action) const {
  for (const char* id : {"fat-long", "fat-short", "iso9660", "joliet", "rockridge", "udf"})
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
  // A load that was cancelled or a partition not taken up goes back to the one shown.
  if (!m_image->SelectPartition(number) || m_image->GetRoot()->Incomplete) m_image->SelectPartition(previous);
  BuildFolderTree(m_image->GetRoot());
  ShowImage();
}

void TfmMain::ShowFoldersExecute(bool checked) {
  m_ui->TreePanel->setVisible(checked);
  if (m_flvShowFolders) m_flvShowFolders->setChecked(checked);
  WriteSettingBool(key::ShowFolders, checked);
  if (m_ui->ListView->isVisible()) m_ui->ListView->Current()->setFocus();
}

QAction* TfmMain::ActionOfListStyle(int style) const {
  for (const ListStyleRow& row : kListStyles)
    if (int(row.style) == style) return (*m_ui).*row.action;
  return nullptr;
}

void TfmMain::ApplyListStyle(int style) {
  QAction* action = ActionOfListStyle(style);
  if (!action) return;
  m_ui->ListView->SetStyle(ListStyle(style));
  action->setChecked(true);
  WriteSettingInteger(key::ListViewStyle, style);
}

// ---- The list ---------------------------------------------------------------

void TfmMain::ListViewColumnClick(int column) {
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
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<const velDiskImageFile*> entries;
  entries.reserve(std::size_t(rows.size()));
  for (const QModelIndex& i : rows) entries.push_back(m_listModel->EntryAt(i.row()));
  const int firstRow = rows.isEmpty() ? -1 : rows.front().row();
  m_ui->mmFileProperties->setEnabled(!entries.empty());
  const std::string first = firstRow >= 0 ? m_listModel->CaptionAt(firstRow).toStdString() : std::string();
  m_status2->setText(QString::fromStdString(SelectionSummary(entries, first)));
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
    if (i.row() == focused)
      names.insert(names.begin(), entry->Name);
    else
      names.push_back(entry->Name);
  }
  if (names.empty()) return;
  m_info->FileProperties().Show(m_image.get(), m_currentFolder, ShortNames(), names);
}

// The root's node shows the image properties, any other node its folder's.
void TfmMain::fldPropertiesClick() {
  velDiskImageFile* entry = FolderTreeModel::EntryOf(m_ui->TreeView->currentIndex());
  if (!m_image || !entry) return;
  if (!entry->Parent) {
    if (m_ui->acImageProperties->isEnabled()) m_ui->acImageProperties->trigger();
    return;
  }
  m_info->FileProperties().Show(m_image.get(), entry->Parent, ShortNames(), {entry->Name});
}

void TfmMain::ListViewEnter() {
  FileListView* list = m_ui->ListView;
  if (m_listModel->rowCount() > 0 && list->CurrentRow() < 0) list->SetCurrentRow(0, false);
}

void TfmMain::ListViewDblClick() {
  if (!m_currentFolder) return;
  FileListView* list = m_ui->ListView;
  const QModelIndexList rows = list->Selection()->selectedRows();
  const velDiskImageFile* focused = m_listModel->EntryAt(list->CurrentRow());
  if (rows.isEmpty()) {
    if (focused && focused->IsDotDot() && m_ui->UpDir->isEnabled()) UpDirExecute();
    return;
  }
  int first = rows.front().row();
  for (const QModelIndex& i : rows) first = std::min(first, i.row());
  velDiskImageFile* entry = m_listModel->EntryAt(first);
  if (!entry) {
    ShowError(this, "Vellicor",
              "Unable to locate the specified file or folder in the image file.\n\n"
              "Possibly, the image file is damaged.");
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
  const velDiskImageFile* focused = m_listModel->EntryAt(row);
  const bool anySelected = list->Selection()->hasSelection();
  if (!anySelected && !(focused && focused->IsDotDot())) return;
  ListViewDblClick();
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
  m_foldersContext->findChild<QAction*>("fldProperties")
      ->setText(entry && !entry->Parent ? "Image &Properties" : "&Properties...");
  m_ui->TreeView->setCurrentIndex(at);
  m_foldersContext->popup(global);
}

// ---- Extract To -------------------------------------------------------------

bool TfmMain::CheckFreeSpace(std::int64_t total, const QString& destination) {
  if (FitsInFreeSpace(std::uint64_t(std::max<std::int64_t>(total, 0)), GetFreeSpace(destination.toStdString())))
    return true;
  ShowWarning(this, "Vellicor",
              QStringLiteral("Not enough free disk space on drive %1 to extract the files.").arg(destination));
  return false;
}

void TfmMain::acExtractToExecute(bool fromMainMenu) {
  if (!m_image) return;
  ExtractChoice choice;
  choice.SelectedOnly = !fromMainMenu;
  if (!m_extractDialog->ExtractOptions(choice)) return;
  if (ShortNames()) choice.Flags |= vel::ShortNames;
  const std::string destination = choice.Destination.toStdString();
  velDiskImageFile* root = m_image->GetRoot();
  if (!choice.SelectedOnly) {
    if (root && !CheckFreeSpace(root->TotalSize(), choice.Destination)) return;
    m_image->ExtractAll(destination, choice.Flags);
    return;
  }
  if (m_ui->TreeView->hasFocus()) {
    velDiskImageFile* entry = FolderTreeModel::EntryOf(m_ui->TreeView->currentIndex());
    if (!entry) return;
    if (!entry->Parent) {
      m_image->ExtractAll(destination, choice.Flags);
      return;
    }
    if (!CheckFreeSpace(entry->TotalSize(), choice.Destination)) return;
    m_image->ExtractBranch(entry, destination, true, entry->Parent, choice.Flags);
    return;
  }
  // The list's selection (the focus is in the list, or the command came from its pop-up).
  std::int64_t total = 0;
  std::vector<std::u16string> names;
  for (const QModelIndex& index : m_ui->ListView->Selection()->selectedRows()) {
    const velDiskImageFile* entry = m_listModel->EntryAt(index.row());
    if (!entry || entry->IsDotDot()) continue;
    total += entry->TotalSize();
    names.push_back(velDiskImageFile::RelativeName(entry, m_currentFolder));
  }
  if (names.empty() || !CheckFreeSpace(total, choice.Destination)) return;
  m_image->ExtractNames(names, destination, true, m_currentFolder, choice.Flags);
}

// ---- File menu --------------------------------------------------------------

void TfmMain::mmOpenClick() {
  static const QStringList kFilters = {"Generic Disk Image (IMA, IMG) (*.img *.ima)",
                                       "ISO CD-ROM Image (ISO) (*.iso)",
                                       "BIN CD-ROM Image (BIN) (*.bin)",
                                       "CD-ROM Image file (*.iso *.bin)",
                                       "All supported formats (*.img *.ima *.iso *.bin)",
                                       "All files (*)"};
  QFileDialog dialog(this, "Open disk image...", ReadSettingString(key::LastFolder, QString()));
  dialog.setObjectName("OpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(kFilters);
  dialog.setDefaultSuffix("img");
  const int filter = ReadSettingInteger(key::LastFilter, 4);
  if (filter >= 1 && filter <= kFilters.size()) dialog.selectNameFilter(kFilters[filter - 1]);
  connect(&dialog, &QFileDialog::filterSelected, this, [](const QString& chosen) {
    const int index = int(kFilters.indexOf(chosen));
    if (index >= 0) WriteSettingInteger(key::LastFilter, index + 1);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  WriteSettingString(key::LastFolder, QFileInfo(file).absolutePath() + '/');
  OpenImage(file);
}

void TfmMain::BuildRecentFilesMenu() {
  QMenu* file = m_ui->mnFile;
  for (QAction* a : m_recentActions) {
    file->removeAction(a);
    delete a;
  }
  m_recentActions.clear();
  if (m_recentSeparator) {
    file->removeAction(m_recentSeparator);
    delete m_recentSeparator;
  }
  for (const auto& [index, path] : RecentFileEntries()) {
    auto* action = new QAction(RecentFileCaption(index, path), file);
    action->setObjectName("RecentFile" + QString::number(index));
    action->setData(path);
    connect(action, &QAction::triggered, this, [this, path = path] { OpenRecentFile(path); });
    file->insertAction(m_ui->mmExit, action);
    m_recentActions << action;
  }
  m_recentSeparator = file->insertSeparator(m_ui->mmExit);
}

void TfmMain::OpenRecentFile(const QString& path) {
  const QString trimmed = path.trimmed();
  if (QFileInfo::exists(trimmed)) {
    OpenImage(trimmed);
    return;
  }
  ShowError(this, "Cannot open the file", QStringLiteral("The file '%1' was not found").arg(trimmed));
  RemoveRecentFile(trimmed);
  BuildRecentFilesMenu();
}

// ---- Window events ----------------------------------------------------------

void TfmMain::closeEvent(QCloseEvent* event) {
  // Not while an image is being opened or a folder filled: both use the tree.
  if (m_opening || m_filling) {
    event->ignore();
    return;
  }
  hide();
  CloseImage();
  event->accept();
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  DropFiles(event->mimeData()->urls());
}

void TfmMain::DropFiles(const QList<QUrl>& urls) {
  if (urls.size() != 1) {
    ShowError(this, "Vellicor", "Vellicor cannot open multiple files at once");
    return;
  }
  if (urls.front().isLocalFile()) OpenImage(urls.front().toLocalFile());
}

}  // namespace vel::ui
