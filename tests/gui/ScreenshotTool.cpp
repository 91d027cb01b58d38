// Not tests: write the README's screenshots and time a large image, run by hand
// with --gtest_also_run_disabled_tests --gtest_filter='Tools.*' and
//   VELLICOR_SCREENSHOTS=<folder>      for the screenshots
//   VELLICOR_BENCH_IMAGE=<image file>  for the timing.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <iostream>

#include "UiSupport.h"
#include "common/DriveKind.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/base/FileInfoManager.h"
#include "gui/base/PropertySection.h"
#include "gui/base/Settings.h"
#include "gui/capture/fm_BatchCapturing.h"
#include "gui/capture/fm_BatchProgress.h"
#include "gui/capture/fm_Capture.h"
#include "gui/capture/fm_ScaryMessageBox.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_OverwritePrompt.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_Main.h"
#include "gui/main/fm_OpenProgress.h"
#include "gui/properties/fm_CDImageForm.h"
#include "gui/properties/fm_FATImageForm.h"
#include "gui/properties/fm_FileProperties.h"
#include "image/vel_DiskImage.h"
#include "iso/vel_DiskImageIso.h"

namespace vel::ui::test {
namespace {

// Grabs the widget's own drawing, so the window need not be on a real screen. A failed ASSERT in
// this helper returns from Save alone: the test counts as failed, but its body goes on to the next
// picture.
void Save(QWidget& w, const QString& folder, const char* name) {
  // The condition never holds, so this spends the full 300 ms on events.
  WaitFor([] { return false; }, 300);  // let layouts settle
  ASSERT_TRUE(w.grab().save(folder + "/" + name)) << name;
}

// Each block owns its window, so one is destroyed before the next is set up. The settings file is
// removed first, to keep what an earlier test saved out of the pictures.
TEST(Tools, DISABLED_Screenshots) {
  const QString folder = qEnvironmentVariable("VELLICOR_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VELLICOR_SCREENSHOTS is not set";
  ClearSettings();
  {
    TfmMain w;
    w.resize(940, 560);
    w.show();
    w.OpenImage(QString::fromStdString(TestImages().Fat));
    // The row is looked up by caption, since its number depends on how the list is sorted.
    const int row = w.ListModel()->RowOfCaption("notes.txt");
    w.List()->SetCurrentRow(row, true);
    Save(w, folder, "main-fat-details.png");
    w.findChild<QAction*>("ViewAsLargeIcons")->trigger();
    Save(w, folder, "main-fat-large-icons.png");
    w.findChild<QAction*>("ViewAsDetails")->trigger();
  }
  {
    TfmMain w;
    w.resize(940, 560);
    w.show();
    w.OpenImage(QString::fromStdString(TestImages().Cd));
    QTreeView* tree = w.findChild<QTreeView*>("TreeView");
    tree->expandAll();
    Save(w, folder, "main-cd-joliet.png");
  }
  {
    // Never shown: it only stands as the main window for the progress window. Declared first, it
    // is destroyed last and so outlives the window that was given it.
    QWidget main;
    TfmOpenProgress progress;
    progress.SetMainWindow(&main);
    progress.Begin("/home/user/images/Archive of the year 2003 - disc 1.iso", DriveCdRom, false);
    // A folder made up in memory, with 612 children, so the loading window has something to report
    // without reading an image.
    velDiskImageFile big;
    big.Name = u"folder_0417";
    for (int i = 0; i < 612; ++i) {
      auto e = std::make_unique<velDiskImageFile>();
      // The letter cycles through a to z while the number keeps the names apart: 27 % 26 is 1, so
      // entry 27 is "fb27".
      e->Name = u"f" + std::u16string(1, char16_t(u'a' + i % 26)) + QString::number(i).toStdU16String();
      big.AddChild(e);
    }
    progress.Stage(StageBootRecord, nullptr);
    progress.Stage(StageAllocationTable, nullptr);
    progress.Stage(StageFolders, nullptr);
    progress.Stage(StageFolders, &big);
    Save(progress, folder, "loading.png");
    progress.Finish(false);
  }
  {
    TfmMain w;
    w.OpenImage(QString::fromStdString(TestImages().Fat));
    TExtractDialog* dialog = w.ExtractDialog();
    // The timer has to be armed before ExtractOptions, which keeps control until the dialog
    // closes. The lambda then runs inside the dialog's event loop, takes the picture and rejects
    // the dialog, which lets the call below return. Its reference captures hold because the
    // block's variables live until after that return.
    QTimer::singleShot(300, dialog, [&] {
      dialog->findChild<QComboBox*>("ExtractTo")->setEditText("/home/user/Documents/floppy backup");
      Save(*dialog, folder, "extract-dialog.png");
      dialog->reject();
    });
    ExtractChoice choice;
    choice.SelectedOnly = true;
    dialog->ExtractOptions(choice);
  }
  {
    TfmExtractForm form;
    // No extraction runs here; the form is fed the notifications by hand, in the order begin,
    // file, bytes, errors, end. One error names a path inside the image, the other a path on the
    // host, so the report shows both kinds.
    form.HandleExtractBegin(40000);
    form.HandleExtractNotify(ExtractNotifyKind::FileBegins, "GAMES\\SAVED.DAT", 0);
    form.HandleExtractNotify(ExtractNotifyKind::BytesWritten, "", 26000);
    form.HandleExtractNotify(ExtractNotifyKind::ExtractError, "GAMES\\SAVED.DAT", CannotReadData);
    form.HandleExtractNotify(ExtractNotifyKind::ExtractError, "/home/user/out/LOCKED.TXT", CannotCreateFile);
    form.HandleExtractEnd();
    Save(form, folder, "extract-report.png");
    form.CancelBtnClick();
  }
  {
    TfmOverwritePrompt prompt;
    // Same pattern as the extract dialog: the picture is taken from within AskOverwrite, and the
    // click on No is what ends that call.
    QTimer::singleShot(300, &prompt, [&] {
      Save(prompt, folder, "overwrite-prompt.png");
      prompt.findChild<QPushButton*>("NoBtn")->click();
    });
    prompt.AskOverwrite("/home/user/Documents/floppy backup/Long Folder Name/Sub Folder Two/deep file.txt");
  }
}

// The capture window part way through a capture with an error log, the warning
// before a fixed disk, and both batch dialogs.
TEST(Tools, DISABLED_CaptureScreenshots) {
  const QString folder = qEnvironmentVariable("VELLICOR_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VELLICOR_SCREENSHOTS is not set";
  ClearSettings();
  {
    TCaptureForm form;
    form.SetDialogCaption("Capturing an image of drive /dev/fd0 to the file Backup disk 3.img");
    tqDirectDisk disk;
    disk.Kind = DriveFloppy35;
    disk.SectorCount = 2880;
    disk.SectorSize = 512;
    // The form is driven through its listener interface, so the picture needs no capture and no
    // drive.
    tqTransferListener& view = form;
    view.TransferStarted(disk, false);
    view.ProgressChanged(1700, 2880);
    // These texts are fixed strings and must be kept in step with the numbers above. 1700 of 2880
    // sectors is 59%; 1700 * 512 is 870400 bytes, or 850 KB; 2880 * 512 is 1474560 bytes, or 1.41
    // MB.
    view.LabelsChanged("59% completed, 12 seconds remaining", "Average transfer speed: 61.5 KB/sec",
                       "Processed 850 KB of 1.41 MB");
    // The sector numbers stay below the 1700 already processed, so the log agrees with the
    // progress shown.
    for (const char* line : {"Sector 1181 - error.", "Sector 1182 - error.", "Sector 1520 - error."})
      view.LogLineAdded(line);
    Save(form, folder, "capture-error-log.png");
    // Sent after the picture, which therefore shows a capture still running.
    view.TransferEnded();
  }
  {
    // The Image menu of a machine with a floppy, two hard disks and a CD-ROM drive.
    SimulatedMachine machine;
    machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", std::vector<std::uint8_t>(2880 * 512));
    // One sector is enough for a drive that is only listed: Add marks a drive as ready when it has
    // any bytes at all.
    machine.Add("/dev/sda", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(512));
    machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(512));
    machine.Add("/dev/sr0", TDriveType::CdRom, "CD-ROM", std::vector<std::uint8_t>(2048));
    // Set before the window is made, so the window meets the simulated drives from its
    // construction on.
    SetDriveEnvironment(machine.Environment());
    TfmMain w;
    w.show();
    w.OpenImage(QString::fromStdString(TestImages().Fat));
    auto* menu = w.findChild<QMenu*>("mnImage");
    // popup returns at once, unlike exec, so the open menu can be grabbed by the next line.
    menu->popup(w.mapToGlobal(QPoint(40, 30)));
    Save(*menu, folder, "image-menu.png");
    menu->hide();
    // A stopped capture with its map: the status bar says what was kept.
    w.ShowOutcome(
        "The capture of /dev/fd0 was stopped; Backup disk 3.img and its map Backup disk 3.img.map were "
        "kept. Capturing /dev/fd0 to Backup disk 3.img again resumes it.");
    w.resize(1100, 500);
    Save(w, folder, "capture-kept.png");
    // The environment's callbacks point into machine, so it is replaced before machine goes out of
    // scope at the end of this block.
    SetDriveEnvironment(NoDrives());
  }
  {
    TfmScaryMessageBox warning;
    warning.Fill("/dev/sdb", TfmScaryMessageBox::WriteMode);
    // show does not wait for an answer, so the warning can be grabbed and dropped without a choice
    // being made.
    warning.show();
    Save(warning, folder, "write-warning.png");
  }
  {
    TfmBatchCapturing setup;
    setup.Prepare("/dev/fd0", "img");
    // Filled in after Prepare, so the example folder is the one that stays in the field.
    setup.findChild<QLineEdit*>("DirectoryEd")->setText("/home/user/Floppies");
    setup.show();
    Save(setup, folder, "batch-setup.png");
  }
  {
    TfmBatchProgress prompt;
    prompt.PrepareForDrive("/dev/fd0", "img", ThemeIcon({"media-floppy"}, QStyle::SP_DriveFDIcon));
    // The calls describe one moment in a batch: image 6 is done, and the window waits for disk 7.
    // The file name, the number and the last result have to agree.
    prompt.ShowDisk("/home/user/Floppies/Image07.img", 7);
    prompt.ShowLastResult("Image06.img was captured with 3 unreadable sectors (stored as zeros).");
    prompt.ShowNotReady("/dev/fd0", true);
    prompt.show();
    Save(prompt, folder, "batch-prompt.png");
  }
}

// The main window stays hidden; it is there to open the images and to own the property windows.
// The FAT windows are filled and hidden again before the CD image is opened in place of the
// floppy.
TEST(Tools, DISABLED_PropertiesScreenshots) {
  const QString folder = qEnvironmentVariable("VELLICOR_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VELLICOR_SCREENSHOTS is not set";
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  TInfoWindows& info = *w.InfoWindows();
  TFATImageForm& fat = info.FatForm();
  fat.Fill(*dynamic_cast<velDiskImageFAT*>(w.Image()));
  fat.resize(500, 640);
  fat.show();
  Save(fat, folder, "properties-fat.png");
  fat.hide();
  TfmFileProperties& file = info.FileProperties();
  file.Fill(w.Image(), w.CurrentFolder(), false, {u"notes.txt"});
  file.show();
  Save(file, folder, "file-properties.png");
  // The page is found by its object name, so a change in the order of the tabs does not matter.
  file.Pages()->setCurrentWidget(file.findChild<QWidget*>("tsTechFat"));
  Save(file, folder, "file-properties-technical.png");
  file.hide();

  w.OpenImage(QString::fromStdString(TestImages().Cd));
  TCDImageForm& cd = info.CdForm();
  cd.Fill(*dynamic_cast<velDiskImageIso*>(w.Image()));
  // Opened before the grab, so the picture includes the rows of this section.
  cd.Section("ISOPanel")->SetOpen(true);
  cd.resize(500, 640);
  cd.show();
  Save(cd, folder, "properties-cd.png");
  cd.hide();
}

// Times opening an image and showing, sorting and scrolling its largest folder.
TEST(Tools, DISABLED_LargeImageTiming) {
  const QString image = qEnvironmentVariable("VELLICOR_BENCH_IMAGE");
  if (image.isEmpty()) GTEST_SKIP() << "VELLICOR_BENCH_IMAGE is not set";
  ClearSettings();
  TfmMain w;
  w.resize(1000, 700);
  w.show();
  QElapsedTimer t;
  t.start();
  w.OpenImage(image);
  // Stops here when the image did not open, since the walk below starts from its root.
  ASSERT_NE(w.Image(), nullptr);
  const qint64 open = t.elapsed();
  // The folder with the most children.
  velDiskImageFile* largest = w.Image()->GetRoot();
  // The folders still to visit are kept in a vector, so deep nesting does not use up the call
  // stack. The count compared covers files as well as folders, and on a tie the folder found first
  // stays, starting with the root.
  std::vector<velDiskImageFile*> stack = {largest};
  while (!stack.empty()) {
    velDiskImageFile* f = stack.back();
    stack.pop_back();
    if (f->Count() > largest->Count()) largest = f;
    // The "." and ".." entries are folders too, but they lead back to the folder itself or its
    // parent; following them would keep the walk from ending.
    for (int i = 0; i < f->Count(); ++i)
      if (f->Items(i)->IsFolder() && !f->Items(i)->IsDotDot() && !f->Items(i)->IsDot()) stack.push_back(f->Items(i));
  }
  t.restart();
  w.ShowFolder(false, largest);
  // Handles the layout and paint events the call has queued, so that their cost is part of the
  // measured time.
  QApplication::processEvents();
  const qint64 show = t.elapsed();
  std::cout << "open " << open << " ms; largest folder (" << largest->Count() << " entries) shown in " << show
            << " ms\n";
  // No column comes twice in a row, so no click merely reverses the order left by the one before.
  for (int column : {2, 3, 4, 1}) {
    t.restart();
    w.ListViewColumnClick(column);
    QApplication::processEvents();
    std::cout << "sort by column " << column << ": " << t.elapsed() << " ms\n";
  }
  // Large icons come first and details last, so both passes include a real change of style.
  for (int style : {3, 0}) {
    t.restart();
    w.findChild<QAction*>(style == 3 ? "ViewAsLargeIcons" : "ViewAsDetails")->trigger();
    // Asked for after the switch, so that it is the view now in use that gets scrolled.
    QAbstractItemView* view = w.List()->Current();
    view->scrollToBottom();
    QApplication::processEvents();
    std::cout << (style == 3 ? "large icons" : "details") << ": switch and scroll to the end " << t.elapsed()
              << " ms\n";
  }
}

}  // namespace
}  // namespace vel::ui::test
