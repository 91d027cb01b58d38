#pragma once
// The main window: at most one open image, shown as a folder tree, a path box and
// the file list, with the image information panel and a three-panel status bar.
// Its three states are no image, opening (the loading window on top) and image
// open. The command line is carried out once, when the window is first shown.
#include <QMainWindow>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/capture/DriveCommandsHost.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QItemSelection;

namespace Ui {
class TfmMain;
}

namespace vel {
class velDiskImage;
class velDiskImageFile;
}  // namespace vel

namespace vel::ui {

class FileListModel;
class FileListView;
class FolderTreeModel;
class TDiskImageEventHandler;
class TfmOpenProgress;
class TfmOverwritePrompt;
class TfmExtractForm;
class TExtractDialog;
class TDriveCommands;
class TInfoWindows;
class TfmFileExtracting;
class TfmOpenWith;
class TDragOut;
enum class ListStyle : int;

class TfmMain : public QMainWindow, public TDriveCommandsHost {
  Q_OBJECT
public:
  // args: the command line after the program name.
  explicit TfmMain(std::vector<std::string> args = {}, QWidget* parent = nullptr);
  ~TfmMain() override;

  void OpenImage(const QString& path) override;
  void CloseImage() override;
  // Reads the open image again and goes back to the folder shown, when it is still there.
  void ReloadImage();
  void ShowFolder(bool fromTree, velDiskImageFile* folder);
  void BuildFolderTree(velDiskImageFile* root);
  void SetCaption(const QString& name);
  // Runs the pending command line; the first show queues it.
  void FormPaint();

  velDiskImage* Image() const override { return m_image.get(); }
  velDiskImageFile* CurrentFolder() const { return m_currentFolder; }
  QString OpenFileName() const override { return m_openFileName; }
  QWidget* HostWindow() override { return this; }
  int SortColumn() const { return m_sortColumn; }
  bool ShortNames() const;
  bool PendingCommandLine() const { return m_pendingCommandLine; }
  FileListModel* ListModel() const { return m_listModel; }
  FolderTreeModel* TreeModel() const { return m_treeModel; }
  FileListView* List() const;
  TfmOpenProgress* OpenProgress() const { return m_progress.get(); }
  TfmOverwritePrompt* OverwritePrompt() const { return m_overwrite.get(); }
  TfmExtractForm* ExtractForm() const { return m_extractForm.get(); }
  TExtractDialog* ExtractDialog() const { return m_extractDialog.get(); }
  TDriveCommands* DriveCommands() const { return m_drives.get(); }

  // Captures a drive into an image file (the save dialog asks for one when
  // fileName is empty) and opens the image made; true when it was.
  bool CaptureDriveToFile(const QString& drive, const QString& fileName, bool fromCommandLine);
  // The program's exit code: 1 after a quiet command-line capture that failed.
  int ExitCode() const { return m_exitCode; }
  TInfoWindows* InfoWindows() const { return m_info.get(); }
  // File Properties: the selected items of the file list.
  void mmFilePropertiesClick();
  // Properties of the tree's current node (the image's for the root).
  void fldPropertiesClick();

  TfmFileExtracting* FileExtracting() const { return m_fileExtracting.get(); }
  TfmOpenWith* OpenWith() const { return m_openWith.get(); }
  TDragOut* DragOut() const { return m_dragOut; }

  // Extract To: fromMainMenu starts the dialog on all files, else on the selection.
  void acExtractToExecute(bool fromMainMenu);
  // Extract To of the folder pop-up: the tree's folder, without a free-space check.
  void fldExtractToClick();
  // Open and Open With of the file pop-up, on the list's focused item.
  void fmOpenClick();
  void fmOpenAsClick();
  // A folder is shown; a file is opened in place with its associated program.
  void OpenEntry(velDiskImageFile* entry);
  void mmContentsClick();
  void mmAboutClick();
  QString StatusText(int panel) const;
  // The last job's outcome line in the status bar (empty when none is shown).
  QString OutcomeText() const;
  // A job's outcome in the status bar; folder, when given, gets an "Open Folder" button.
  void ShowOutcome(const QString& text, const QString& folder = {}) override;
  // Loading, extracting, capturing or writing is under way in a progress window.
  bool WorkRunning() const;
  // Stops the running work: asking as its progress window's Cancel does, or at
  // once. True when it is stopping (or nothing runs).
  bool StopWork(bool ask);

  // The display text of a folder in the current name view ("\" for the root).
  QString DisplayName(const velDiskImageFile& entry) const;

public slots:
  void UpDirExecute();
  void ListViewDblClick();
  void ListViewEnterKey();
  void ListViewColumnClick(int column);
  // Files dropped from the desktop: exactly one is opened.
  void DropFiles(const QList<QUrl>& urls);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Re-enabling the window re-enables every menu below it: the write items are set again.
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void SetUpActions();
  // Parts of SetUpActions: list styles, name views and popups; the Image menu;
  // the tree, path box and list.
  void SetUpViewMenus();
  void SetUpImageMenu();
  void SetUpTreeAndList();
  void SetUpStatusBar();
  // The file and folder pop-ups, Help and the window's own keys.
  void SetUpCommands();
  // Names for screen readers where a control has no caption of its own.
  void SetUpAccessibleNames();
  void ShowImage();
  // Marks the files of the tree just loaded that a capture's map beside the image
  // names as hit by unreadable sectors.
  void MarkCaptureDamageOfTree();
  // Parts of ShowImage: the Image menu's commands and the information panel.
  void EnableImageCommands();
  void ShowImageInformation();
  // The write items on only for an open image whose media a group's drives take.
  void UpdateWriteItems();
  void FillFileList(velDiskImageFile* folder);
  void ShowIdleHint();
  void ShowListPage(bool list);
  void SetFolderState(const QString& text, bool damaged);
  // Status panel 2, the selection; hidden while nothing is selected.
  void SetSelectionText(const QString& text);
  void TreeViewChange(const QModelIndex& current);
  void TreeComboChange(int index);
  void ShowFoldersExecute(bool checked);
  void ApplyListStyle(ListStyle style);
  // Switches to a name view ("fat-short", "joliet", ...) of the image's format.
  void NameViewClick(const std::string& view);
  // The partitions of a partitioned disk image: a radio group at the end of the
  // View menu, switching like the name views.
  void BuildPartitionItems();
  void PartitionClick(int number);
  QAction* ActionOfNameView(const std::string& id) const;
  QAction* ActionOfListStyle(ListStyle style) const;
  // The stored list style; none for a number outside the four styles.
  static std::optional<ListStyle> StoredListStyle();
  std::string NameViewOf(const QAction* action) const;
  void ListViewSelectItem(const QItemSelection& selected);
  void UpdateSelectionSummary();
  void ListViewEnter();
  void ListViewContextPopup(const QPoint& globalPos, int row);
  void TreeViewContextPopup(const QPoint& pos);
  void BuildRecentFilesMenu();
  void OpenRecentFile(const QString& path);
  void mmOpenClick();
  QList<QAction*> ImageCommands() const;

  std::unique_ptr<Ui::TfmMain> m_ui;
  std::unique_ptr<TfmOpenProgress> m_progress;
  std::unique_ptr<TfmOverwritePrompt> m_overwrite;
  std::unique_ptr<TfmExtractForm> m_extractForm;
  std::unique_ptr<TExtractDialog> m_extractDialog;
  std::unique_ptr<TInfoWindows> m_info;

  std::unique_ptr<TfmFileExtracting> m_fileExtracting;
  std::unique_ptr<TfmOpenWith> m_openWith;
  TDragOut* m_dragOut = nullptr;
  QMenu* m_fileContextMenu = nullptr;
  QMenu* m_foldersContext = nullptr;
  std::unique_ptr<TDiskImageEventHandler> m_events;
  std::unique_ptr<TDriveCommands> m_drives;
  std::unique_ptr<velDiskImage> m_image;
  std::vector<std::string> m_args;
  FileListModel* m_listModel = nullptr;
  FolderTreeModel* m_treeModel = nullptr;
  QMenu* m_viewDropDownMenu = nullptr;
  QMenu* m_listViewGlobal = nullptr;
  QMenu* m_foldersGlobal = nullptr;
  QAction* m_flvShowFolders = nullptr;
  QActionGroup* m_styleGroup = nullptr;
  QObject* m_partitionItems = nullptr;  // owns the View menu's partition items
  QList<QAction*> m_recentActions;
  QAction* m_recentSeparator = nullptr;
  QLabel* m_status0 = nullptr;
  QLabel* m_status1Icon = nullptr;
  QLabel* m_status1 = nullptr;
  QLabel* m_status2 = nullptr;
  QLabel* m_outcome = nullptr;  // how the last job ended, until the next one
  QWidget* m_openFolder = nullptr;
  QString m_outcomeFolder;

  const QString m_baseCaption = QStringLiteral("Vellicor");
  QString m_openFileName;
  bool m_pendingCommandLine = true;
  int m_exitCode = 0;
  bool m_opening = false;
  bool m_filling = false;
  bool m_closeRequested = false;  // a close waits for stopped work to unwind
  int m_sortColumn = 1;
  const int m_sortImageBase = 2;
  velDiskImageFile* m_currentFolder = nullptr;
};

}  // namespace vel::ui
