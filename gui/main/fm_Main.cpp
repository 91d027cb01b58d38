#include "gui/main/fm_Main.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "common/ErrorDesc.h"
#include "gui/base/Colours.h"
#include "gui/base/DriveIcons.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/Logging.h"
#include "gui/base/MessageBoxes.h"
#include "gui/base/NameText.h"
#include "gui/base/Settings.h"
#include "gui/capture/DriveMenus.h"
#include "gui/capture/fm_Capture.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_FileExtracting.h"
#include "gui/extract/fm_OpenWith.h"
#include "gui/extract/fm_OverwritePrompt.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/ImageEventHandler.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_FileAssociation.h"
#include "gui/main/fm_InternalError.h"
#include "gui/main/fm_OpenProgress.h"
#include "image/FileFormats.h"
#include "image/vel_DiskImage.h"
#include "shell/Associations.h"
#include "ui_fm_Main.h"

namespace vel::ui {
namespace {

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
              menu->setAccessibleName(QCoreApplication::translate("vel::ui::TfmMain", "More Menus"));
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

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
      ShowError(isVisible() ? this : nullptr, d.Internal ? tr("Internal Error") : "Vellicor",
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
  connect(ui.mmCloseImage, &QAction::triggered, this, [this] {
    if (!WorkRunning() && !m_opening && !m_filling) CloseImage();
  });
  connect(ui.mmReload, &QAction::triggered, this, &TfmMain::ReloadImage);
  ui.mmReload->setIcon(WithFaintDisabled(ThemeIcon({"view-refresh"}, QStyle::SP_BrowserReload)));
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
  ui.UpDirBtn->setToolTip(tr("Level Up"));
  connect(ui.CloseFolders, &QToolButton::clicked, ui.ShowFolders, &QAction::trigger);
  ui.CloseFolders->setText(QString(QChar(0x2715)));  // a thin cross
  MakeCaptionStrip(ui.FoldersHeader);
  MakeCaptionStrip(ui.ImageInfoLabel);
  SetDamageText(ui.DamagedImageInd);

  SetUpViewMenus();
  SetUpCommands();
  SetUpImageMenu();
  SetUpTreeAndList();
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

  // Drives that came or went: the new write items follow the open image.
  connect(m_drives.get(), &TDriveCommands::DriveMenusRebuilt, this, [this] {
    EnableImageCommands();
    if (!m_image) ShowIdleHint();
  });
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
  // A panel reads as its text; what it stands for is its description.
  m_status0->setAccessibleDescription(tr("Image Format"));
  m_status1->setAccessibleDescription(tr("Folder State"));
  m_status2->setAccessibleDescription(tr("Selection"));
  // The mark is a picture with no text of its own: what it means is its description.
  m_status1Icon->setAccessibleDescription(tr("Damage mark"));
  bar->addWidget(m_status0);
  bar->addWidget(panel1);
  bar->addWidget(m_status2, 1);
  SetSelectionText({});

  m_outcome = new QLabel(bar);
  m_outcome->setObjectName("OutcomeLine");
  m_outcome->setTextFormat(Qt::PlainText);
  m_outcome->setAccessibleDescription(tr("Outcome"));
  auto* openFolder = new QPushButton(tr("Open Folder"), bar);
  openFolder->setObjectName("OpenFolderBtn");
  m_openFolder = openFolder;
  connect(openFolder, &QPushButton::clicked, this, [this] { OpenFolder(this, m_outcomeFolder); });
  bar->addPermanentWidget(m_outcome);
  bar->addPermanentWidget(openFolder);
  m_outcome->hide();
  m_openFolder->hide();
  connect(m_extractForm.get(), &TfmExtractForm::ExtractionEnded, this,
          [this](const QString& text, const QString& folder) {
            if (!folder.isEmpty()) ShowOutcome(text, folder);
          });
}

QString TfmMain::OutcomeText() const { return m_outcome->isHidden() ? QString() : m_outcome->text(); }

void TfmMain::ShowOutcome(const QString& text, const QString& folder) {
  m_outcome->setText(text);
  m_outcome->setToolTip(text);
  m_outcome->setVisible(!text.isEmpty());
  m_outcomeFolder = folder;
  m_openFolder->setVisible(!text.isEmpty() && !folder.isEmpty());
}

void TfmMain::SetUpAccessibleNames() {
  Ui::TfmMain& ui = *m_ui;
  const std::pair<QWidget*, const char*> names[] = {
      {ui.UpDirBtn, QT_TR_NOOP("Level Up")},
      {ui.ViewAsBtn, QT_TR_NOOP("File List Style")},
      {ui.ShowFoldersBtn, QT_TR_NOOP("Show Folders")},
      {ui.ImagePropertiesBtn, QT_TR_NOOP("Image Properties")},
      {ui.CloseFolders, QT_TR_NOOP("Close Folders")},
      {ui.TreeCombo, QT_TR_NOOP("Path")},
      {ui.TreeCombo->view(), QT_TR_NOOP("Path Levels")},
      {ui.TreeView, QT_TR_NOOP("Folders")},
      {ui.ToolBar, QT_TR_NOOP("Tool Bar")},
      {ui.PathPanel, QT_TR_NOOP("Path")},
      {ui.FoldersHeader, QT_TR_NOOP("Folders Header")},
      {ui.ImageInfoPanel, QT_TR_NOOP("Image Information")},
      {ui.ListView, QT_TR_NOOP("Files")},
      {menuBar(), QT_TR_NOOP("Menu Bar")},
      {ui.StatusBar, QT_TR_NOOP("Status Bar")},
      {ui.ImageIcon, QT_TR_NOOP("Media")},
      {ui.DamagedImage, QT_TR_NOOP("Damage mark")},
      {m_viewDropDownMenu, QT_TR_NOOP("File List Style")},
      {m_listViewGlobal, QT_TR_NOOP("File List Menu")},
      {m_foldersGlobal, QT_TR_NOOP("Folders Menu")},
  };
  for (const auto& [widget, name] : names) widget->setAccessibleName(tr(name));
  // Both list styles' views carry the one name.
  for (QAbstractItemView* view : ui.ListView->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
    view->setAccessibleName(tr("Files"));
  // The menu bar's button for menus that do not fit.
  if (auto* more = menuBar()->findChild<QToolButton*>("qt_menubar_ext_button"))
    more->setAccessibleName(tr("More Menus"));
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

void TfmMain::SetSelectionText(const QString& text) {
  m_status2->setText(text);
  // The panel reads as its text; with nothing selected it has none, and is hidden
  // rather than heard as an empty panel.
  m_status2->setVisible(!text.isEmpty());
}

void TfmMain::SetFolderState(const QString& text, bool damaged) {
  m_status1->setText(text);
  m_status1Icon->setPixmap(damaged ? DamageMark().pixmap(16, 16) : QPixmap());
  m_status1Icon->setVisible(damaged);
}

bool TfmMain::ShortNames() const { return m_ui->mmFAT_short->isChecked() || m_ui->mmNTFS_dos->isChecked(); }

QString TfmMain::DisplayName(const velDiskImageFile& entry) const {
  const QString text = ShortNames() ? QString::fromStdString(entry.ShortName().str()) : NameText(entry.Name);
  return text.isEmpty() ? QStringLiteral("/") : text;
}

void TfmMain::SetCaption(const QString& name) {
  m_openFileName = name;
  setWindowTitle(name.isEmpty() ? m_baseCaption : QStringLiteral("%1 - %2").arg(m_baseCaption, name));
}

void TfmMain::ShowListPage(bool list) {
  m_ui->ListViewPanel2->setCurrentWidget(list ? static_cast<QWidget*>(m_ui->ListView) : m_ui->ListViewErrorMessage);
}

// ---- Window events ----------------------------------------------------------

bool TfmMain::WorkRunning() const {
  const TCaptureForm* capture = m_drives ? m_drives->CaptureForm() : nullptr;
  return m_progress->Busy() || m_extractForm->Running() || m_fileExtracting->Running() ||
         (capture && capture->Running());
}

bool TfmMain::StopWork(bool ask) {
  qCInfo(lcGui) << "stopping running work" << (ask ? "after asking" : "at once");
  if (TCaptureForm* capture = m_drives ? m_drives->CaptureForm() : nullptr; capture && capture->Running())
    return capture->Stop(ask);
  if (m_extractForm->Running()) {
    if (!ask) m_extractForm->Stop();
    return !ask || m_extractForm->AskStop();
  }
  if (m_fileExtracting->Running()) m_fileExtracting->Stop();
  if (m_progress->Busy()) {
    if (ask && !AskYesNo(m_progress.get(), "Vellicor", tr("Do you want to stop opening the image file and exit?")))
      return false;
    m_progress->Stop();
  }
  return true;
}

void TfmMain::closeEvent(QCloseEvent* event) {
  qCDebug(lcGui) << "close requested; work running" << WorkRunning();
  // Work under way asks first; once stopped, it unwinds and the close comes again.
  if (WorkRunning() && !m_closeRequested) {
    if (!StopWork(true)) {
      event->ignore();
      return;
    }
    m_closeRequested = true;
  }
  // Not while an image is being opened or a folder filled (both use the tree), nor
  // while the stopped work still shows a box.
  if (WorkRunning() || m_opening || m_filling || (m_closeRequested && QApplication::activeModalWidget())) {
    event->ignore();
    if (m_closeRequested) QTimer::singleShot(20, this, &QWidget::close);
    return;
  }
  hide();
  CloseImage();
  event->accept();
}

}  // namespace vel::ui
