// The main window's commands beyond browsing: the file and folder pop-ups, open in
// place and Open With, Extract To, Help, About and Alt+Enter.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QTreeView>
#include <QUrl>

#include "common/Formatting.h"
#include "gui/base/Application.h"
#include "gui/base/MessageBoxes.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_FileExtracting.h"
#include "gui/extract/fm_OpenWith.h"
#include "gui/main/DragOut.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/OpenInPlace.h"
#include "gui/main/fm_About.h"
#include "gui/main/fm_Main.h"
#include "image/vel_DiskImage.h"
#include "ui_fm_Main.h"

namespace vel::ui {
namespace {

// Fills the file and folder pop-ups and carries out what they and the Help menu start. Opening a
// file goes from the list row through OpenEntry to a temporary copy, then to the associated
// program or, failing that, to the Open With dialog. Both Extract To commands follow one path:
// they fill an ExtractChoice, let the dialog change it, set the destination in the extract form
// and hand the job to m_image. SetUpCommands has to run first, since the handlers use the helpers
// and menus it creates.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

}  // namespace

// Meant to run once for a window. A second call would connect the actions again, so that one click
// ran a command twice, and would make the Alt+Enter shortcuts ambiguous, in which case Qt
// activates neither of them.
void TfmMain::SetUpCommands() {
  Ui::TfmMain& ui = *m_ui;
  m_fileExtracting = std::make_unique<TfmFileExtracting>();
  m_fileExtracting->SetMainWindow(this);
  m_openWith = std::make_unique<TfmOpenWith>(this);  // closes with the main window
  m_dragOut = new TDragOut(*this);

  m_fileContextMenu = new QMenu(this);
  m_fileContextMenu->setObjectName("FileContextMenu");
  m_fileContextMenu->setAccessibleName(tr("File Menu"));
  QAction* open = AddItem(m_fileContextMenu, "fmOpen", tr("&Open"));
  // The default action is only a visual mark in Qt; it doesn't make a double click run Open.
  m_fileContextMenu->setDefaultAction(open);
  connect(open, &QAction::triggered, this, &TfmMain::fmOpenClick);
  connect(AddItem(m_fileContextMenu, "fmOpenAs", tr("Open &With...")), &QAction::triggered, this,
          &TfmMain::fmOpenAsClick);
  // The false tells acExtractToExecute to work on the list's selection wherever the focus is.
  connect(AddItem(m_fileContextMenu, "fmExtractTo", tr("Extract To...")), &QAction::triggered, this,
          [this] { acExtractToExecute(false); });
  m_fileContextMenu->addSeparator();
  connect(AddItem(m_fileContextMenu, "fmFileProperties", tr("&Properties...")), &QAction::triggered, this,
          &TfmMain::mmFilePropertiesClick);

  m_foldersContext = new QMenu(this);
  m_foldersContext->setObjectName("FoldersContext");
  m_foldersContext->setAccessibleName(tr("Folder Menu"));
  connect(AddItem(m_foldersContext, "fldExtractTo", tr("Extract To...")), &QAction::triggered, this,
          &TfmMain::fldExtractToClick);
  m_foldersContext->addSeparator();
  connect(AddItem(m_foldersContext, "fldProperties", tr("&Properties...")), &QAction::triggered, this,
          &TfmMain::fldPropertiesClick);

  ui.mmContents->setVisible(true);
  ui.mmAbout->setVisible(true);
  connect(ui.mmContents, &QAction::triggered, this, &TfmMain::mmContentsClick);
  connect(ui.mmAbout, &QAction::triggered, this, &TfmMain::mmAboutClick);

  // Alt+Enter runs File Properties when it is offered, and is consumed in any case.
  for (QKeySequence keys : {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)}) {
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs a
    // shortcut of its own.
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (m_ui->mmFileProperties->isVisible() && m_ui->mmFileProperties->isEnabled()) m_ui->mmFileProperties->trigger();
    });
  }
}

void TfmMain::fldExtractToClick() {
  if (!m_image) return;
  velDiskImageFile* entry = FolderTreeModel::EntryOf(m_ui->TreeView->currentIndex());
  ExtractChoice choice;
  // The root is known by its null Parent. With the root or no entry current the dialog starts on
  // the whole image, with a subfolder current it starts on the selection.
  choice.SelectedOnly = entry && entry->Parent;
  if (!m_extractDialog->ExtractOptions(choice)) return;
  if (ShortNames()) choice.Flags |= vel::ShortNames;
  const std::string destination = choice.Destination.toStdString();
  m_extractForm->SetDestination(choice.Destination);
  // The dialog may have changed SelectedOnly, so it is read again here. The root always goes to
  // ExtractAll because ExtractBranch below is given the entry's parent, which the root lacks.
  if (!choice.SelectedOnly || (entry && !entry->Parent)) {
    m_image->ExtractAll(destination, choice.Flags);
    return;
  }
  if (entry) m_image->ExtractBranch(entry, destination, true, entry->Parent, choice.Flags);
}

// A null entry needs no test here, as OpenEntry returns on it.
void TfmMain::fmOpenClick() { OpenEntry(m_listModel->EntryAt(List()->CurrentRow())); }

void TfmMain::OpenEntry(velDiskImageFile* entry) {
  if (!m_image || !entry) return;
  // Tested before IsFolder, so that a ".." row goes up whatever IsFolder says of it.
  if (entry->IsDotDot()) {
    UpDirExecute();
    return;
  }
  if (entry->IsFolder()) {
    ShowFolder(false, entry);
    return;
  }
  const QString target = ExtractToTemp(this, *m_image, *entry, m_currentFolder, true, *m_fileExtracting);
  // An empty target means there is no file to open, and nothing more happens. The dialog comes up
  // only after OpenWithAssociatedProgram has returned false.
  if (!target.isEmpty() && !OpenWithAssociatedProgram(target)) m_openWith->OpenWithDialog(target);
}

// Goes straight to the dialog without trying the associated program, and ignores folders, which
// OpenEntry would show instead.
void TfmMain::fmOpenAsClick() {
  velDiskImageFile* entry = m_listModel->EntryAt(List()->CurrentRow());
  if (!m_image || !entry || entry->IsFolder()) return;
  const QString target = ExtractToTemp(this, *m_image, *entry, m_currentFolder, false, *m_fileExtracting);
  if (!target.isEmpty()) m_openWith->OpenWithDialog(target);
}

void TfmMain::mmContentsClick() {
  const QString help = HelpFilePath();
  const QString failed = tr("Error: Cannot open the help file.");
  if (help.isEmpty()) {
    ShowError(this, "Vellicor",
              failed + "\n\n" +
                  tr("The user guide Help.html is neither beside the program nor in its share/vellicor folder."));
    return;
  }
  LaunchRequest request;
  // fromLocalFile makes a proper file URL, so that a # or % in the path isn't taken for URL
  // syntax.
  request.Url = QUrl::fromLocalFile(help);
  if (!Launch(request))
    ShowError(this, "Vellicor",
              failed + "\n\n" +
                  tr("No web browser is set up to show the user guide %1. Install one, or open the file "
                     "in a program of your choice.")
                      .arg(help));
}

void TfmMain::mmAboutClick() {
  TAboutForm about(this);
  about.exec();
}

// ---- Extract To -------------------------------------------------------------

void TfmMain::acExtractToExecute(bool fromMainMenu) {
  if (!m_image) return;
  // Where "Selected Files" comes from is known before the dialog takes the focus:
  // the tree's folder when the tree had it, else the list's selection (from the
  // list's pop-up, or with the focus in the list). With the focus anywhere else
  // nothing is selected.
  const QWidget* focus = focusWidget();
  // The list page shows its rows in an inner view, so focus on a descendant counts as focus on the
  // page. With no focus widget the result is false.
  const auto within = [focus](const QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
  const bool fromTree = fromMainMenu && within(m_ui->TreeView);
  const bool fromList = !fromMainMenu || within(m_ui->ListView);
  velDiskImageFile* root = m_image->GetRoot();
  velDiskImageFile* treeEntry = fromTree ? FolderTreeModel::EntryOf(m_ui->TreeView->currentIndex()) : nullptr;
  std::int64_t listTotal = 0;
  std::vector<std::u16string> names;
  if (fromList) {
    for (const QModelIndex& index : m_ui->ListView->Selection()->selectedRows()) {
      const velDiskImageFile* entry = m_listModel->EntryAt(index.row());
      // The ".." row is left out of both the total and the names. With "..", a 1000-byte file and
      // a 5000-byte folder selected, listTotal becomes 6000 and names holds two entries.
      if (!entry || entry->IsDotDot()) continue;
      listTotal += entry->TotalSize();
      names.push_back(velDiskImageFile::RelativeName(entry, m_currentFolder));
    }
  }

  ExtractChoice choice;
  choice.SelectedOnly = !fromMainMenu;
  // Gives the size for either setting of the dialog, or nullopt when there is nothing to measure.
  // It captures the locals by reference, so it may be called only while this method runs.
  choice.Needed = [&](bool selectedOnly) -> std::optional<std::int64_t> {
    if (!selectedOnly) return root ? std::optional(root->TotalSize()) : std::nullopt;
    if (treeEntry) return treeEntry->Parent ? std::optional(treeEntry->TotalSize()) : std::nullopt;
    return names.empty() ? std::nullopt : std::optional(listTotal);
  };
  if (!m_extractDialog->ExtractOptions(choice)) return;
  if (ShortNames()) choice.Flags |= vel::ShortNames;
  const std::string destination = choice.Destination.toStdString();
  m_extractForm->SetDestination(choice.Destination);
  // A selection made in the tree with the root current means the whole image, just as in
  // fldExtractToClick.
  if (!choice.SelectedOnly || (treeEntry && !treeEntry->Parent)) {
    m_image->ExtractAll(destination, choice.Flags);
  } else if (treeEntry) {
    m_image->ExtractBranch(treeEntry, destination, true, treeEntry->Parent, choice.Flags);
  } else if (!names.empty()) {
    // The names were built relative to m_currentFolder, so the same folder has to be passed as
    // their base.
    m_image->ExtractNames(names, destination, true, m_currentFolder, choice.Flags);
  } else {
    // Takes back the destination set above, because no extraction follows.
    m_extractForm->SetDestination({});
    ShowOutcome(tr("Nothing was extracted: no files are selected."));
  }
}

}  // namespace vel::ui
