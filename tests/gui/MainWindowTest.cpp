// The main window driven by object name on the offscreen platform, over images
// made by mtools and xorriso.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "UiSupport.h"
#include "common/Formatting.h"
#include "common/Text.h"
#include "fat/FatLayout.h"
#include "gui/base/Colours.h"
#include "gui/base/Placement.h"
#include "gui/base/RecentLists.h"
#include "gui/base/Settings.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/fm_Main.h"
#include "gui/main/fm_OpenProgress.h"
#include "image/FileFormats.h"
#include "image/vel_DiskImage.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

// Fixture for driving a real TfmMain: tests find actions and widgets by object name, act on them
// and compare what the models, labels and status texts say. The static helpers turn window state
// into plain strings and lists, so that a failed comparison prints something readable.
class MainWindowTest : public ::testing::Test {
protected:
  // Windows read and write stored settings, such as recent files and the view style, so each test
  // starts from none and does not depend on the order of the tests.
  void SetUp() override { ClearSettings(); }

  // Returns the window whether or not the image opened, which the failure tests rely on; other
  // tests check Image() first. The window is not shown, so a test that needs layout, focus or
  // mouse input calls show() itself.
  std::unique_ptr<TfmMain> Open(const std::string& image) {
    auto w = std::make_unique<TfmMain>();
    w->OpenImage(QString::fromStdString(image));
    return w;
  }

  // Searches the window's whole tree of children by object name and type. A miss is reported with
  // the name but still returns null, so a caller that uses the result at once depends on the
  // object being there.
  template <class T>
  static T* Find(TfmMain& w, const char* name) {
    T* found = w.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Captions of the list in row order.
  static QStringList Captions(TfmMain& w) {
    // Reads the model, not the view, so the order is right even while the window is hidden.
    QStringList out;
    for (int r = 0; r < w.ListModel()->rowCount(); ++r) out << w.ListModel()->CaptionAt(r);
    return out;
  }

  // Takes a copy and sorts it with the program's own comparison, so expected orders hold under
  // whatever locale the tests run in.
  static QStringList LocaleSorted(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
      return CompareNamesLocale(a.toStdU16String(), b.toStdU16String()) < 0;
    });
    return names;
  }

  // Walks from the current folder up through Parent and puts each level in front, giving for
  // example "/|Long Folder Name|Sub Folder Two". DisplayName makes the result follow the
  // short-name mode. With no current folder the result is empty.
  static QString Path(TfmMain& w) {
    QStringList levels;
    for (velDiskImageFile* f = w.CurrentFolder(); f; f = f->Parent) levels.prepend(w.DisplayName(*f));
    return levels.join('|');
  }

  static void SelectRows(TfmMain& w, const std::vector<int>& rows) {
    // Rows are added one at a time, so the old selection has to be cleared first; an empty list
    // therefore leaves nothing selected.
    QItemSelectionModel* s = w.List()->Selection();
    s->clearSelection();
    for (int r : rows) s->select(w.ListModel()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // The tree node of the folder at path (captions from the root's children down).
  static QModelIndex TreeNode(TfmMain& w, const QStringList& path) {
    FolderTreeModel* m = w.TreeModel();
    // Starts at the root node, so an empty path returns the root itself. Each caption is then
    // looked up among the children of the node reached so far; a caption that is not found ends
    // the walk with an invalid index, which callers can test.
    QModelIndex at = m->index(0, 0);
    for (const QString& caption : path) {
      QModelIndex next;
      for (int r = 0; r < m->rowCount(at); ++r)
        if (m->index(r, 0, at).data().toString() == caption) next = m->index(r, 0, at);
      if (!next.isValid()) return {};
      at = next;
    }
    return at;
  }
};

// The arguments are passed without a program name. Each part shows the window and waits until
// PendingCommandLine turns false, because the command is not finished when show() returns.
TEST_F(MainWindowTest, CommandLineOpenExtractAndErrors) {
  const Images& images = TestImages();
  {
    SCOPED_TRACE("o image");
    // Created before the window, so that messages raised while the command runs are recorded; the
    // texts are printed if the image is missing.
    MessageRecorder messages;
    TfmMain w({"o", images.Fat});
    w.show();
    ASSERT_TRUE(WaitFor([&] { return !w.PendingCommandLine(); }));
    ASSERT_NE(w.Image(), nullptr) << messages.Texts().toStdString();
    EXPECT_EQ(w.windowTitle(), "Vellicor - " + QString::fromStdString(images.Fat));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(messages.Shown.empty());
  }
  {
    SCOPED_TRACE("e -q image folder: nothing already there is replaced, the window closes");
    vel::test::TempDir target;
    // A file of the same name with other content: if the quiet extraction replaced it, the text
    // would no longer read "mine".
    vel::test::WriteText(target / "README.TXT", "mine");
    TfmMain w({"e", "-q", images.Fat, target.Path()});
    w.show();
    ASSERT_TRUE(WaitFor([&] { return !w.PendingCommandLine(); }));
    EXPECT_FALSE(w.isVisible());
    // Extraction from the command line leaves no image open in the window.
    EXPECT_EQ(w.Image(), nullptr);
    EXPECT_EQ(vel::test::Capture("cat " + vel::test::Quote(target / "README.TXT")), "mine");
    EXPECT_EQ(QFileInfo(QString::fromStdString(target / "notes.txt")).size(), 1024);
    // A file two folders down, so extraction has to recreate the folders above it as well.
    EXPECT_EQ(QFileInfo(QString::fromStdString(target / "Long Folder Name/Sub Folder Two/deep file.txt")).size(), 10);
    // PreserveDates: the file keeps its date in the image.
    EXPECT_EQ(QFileInfo(QString::fromStdString(target / "zeta.bin")).lastModified().date().year(), 2001);
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    QString message;
  };
  // Expected texts are complete, prefix and quoted path included, so a change of wording shows up
  // here.
  const Case errors[] = {
      {"missing file",
       {"o", images.Folder + "/missing.img"},
       "Vellicor: Unable to find the file '" + QString::fromStdString(images.Folder) + "/missing.img'"},
      {"unknown letter", {"x", images.Fat}, "Vellicor: Invalid command line parameter: 'x'"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.name);
    MessageRecorder messages;
    TfmMain w(c.args);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return !w.PendingCommandLine(); }));
    EXPECT_EQ(messages.Texts(), c.message);
    EXPECT_EQ(w.Image(), nullptr);
    // Unlike the finished extraction above, an error leaves the window open, empty and with the
    // bare program name as its title.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Vellicor");
  }
}

TEST_F(MainWindowTest, OpenFailuresLeaveNoImage) {
  vel::test::TempDir dir;
  // 4096 bytes of the letter j form no known disk format, so the file is read but not recognised.
  vel::test::WriteText(dir / "junk.img", std::string(4096, 'j'));
  // A folder whose name looks like an image file, so the name alone cannot tell them apart.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir / "folder.img")));
  struct Case {
    std::string path;
    QString message;
  };
  // Every message names the file.
  const Case cases[] = {
      {dir / "junk.img",
       "Cannot open the file: '" + QString::fromStdString(dir / "junk.img") + "'\nThe file format is not supported."},
      // A folder is not said to be locked by another program.
      {dir / "folder.img", "Cannot open the file: '" + QString::fromStdString(dir / "folder.img") +
                               "' is a folder, not a disk image file. Choose an image file inside it."},
      {dir / "gone.img",
       "Cannot open the file: The file '" + QString::fromStdString(dir / "gone.img") + "' was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh recorder for each case, alive before the window opens the file, so that the text
    // compared belongs to this case alone.
    MessageRecorder messages;
    auto w = Open(c.path);
    EXPECT_EQ(messages.Texts(), c.message);
    EXPECT_EQ(w->Image(), nullptr);
    EXPECT_EQ(Find<QLabel>(*w, "DiskLabel")->text(), "No image file opened");
    // Without an image the view and navigation commands are off.
    EXPECT_FALSE(Find<QAction>(*w, "ViewAsDetails")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*w, "UpDir")->isEnabled());

    // A window showing an image keeps it when another file fails to open.
    w->OpenImage(QString::fromStdString(TestImages().Fat));
    ASSERT_NE(w->Image(), nullptr);
    // The failing path is opened again, now over a good image: the file name, the enabled commands
    // and the list must all still belong to the first one.
    w->OpenImage(QString::fromStdString(c.path));
    ASSERT_NE(w->Image(), nullptr);
    EXPECT_EQ(w->OpenFileName(), QString::fromStdString(TestImages().Fat));
    EXPECT_TRUE(Find<QAction>(*w, "ViewAsDetails")->isEnabled());
    EXPECT_GT(w->ListModel()->rowCount(), 0);
  }
}

TEST_F(MainWindowTest, ImageOpenStateAndModels) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  // In Fatal mode the tester aborts as soon as the model breaks a rule of Qt's model contract, so
  // it also guards the folder changes and the closing further down. Declared after the window, it
  // is destroyed before the model it watches.
  QAbstractItemModelTester listTester(w->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester treeTester(w->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

  EXPECT_EQ(Find<QLabel>(*w, "DiskLabel")->text(), "TESTVOL");
  // 1 474 560 / 1 048 576 is 1.40625; the text cuts it to 1.40 instead of rounding up to 1.41.
  EXPECT_EQ(Find<QLabel>(*w, "TotalSize")->text(), "1.40 MB (1 474 560 bytes)");
  EXPECT_FALSE(Find<QLabel>(*w, "FSName")->text().isEmpty());
  EXPECT_TRUE(Find<QAction>(*w, "mmFAT_long")->isChecked());
  // The name views offered depend on the file system: long and short names for FAT, while Joliet
  // belongs to CDs and is off.
  EXPECT_TRUE(Find<QAction>(*w, "mmFAT_short")->isEnabled());
  EXPECT_FALSE(Find<QAction>(*w, "mmJoliet")->isEnabled());
  EXPECT_TRUE(Find<QAction>(*w, "ViewAsDetails")->isChecked());
  EXPECT_EQ(w->StatusText(0), QString::fromStdString(w->Image()->FormatName));
  EXPECT_EQ(w->StatusText(1), "Folder is OK");
  EXPECT_EQ(Find<QComboBox>(*w, "TreeCombo")->currentText(), "/");
  EXPECT_EQ(w->TreeModel()->index(0, 0).data().toString(), "/");
  // Folders first, then files, each in the locale's order of names; no "." or "..".
  const QStringList folders = LocaleSorted({"Alpha Folder", "beta", "Long Folder Name"});
  const QStringList files = LocaleSorted({"Makefile", "notes.txt", "README.TXT", "zeta.bin"});
  // The exact list also proves that the root shows no "." or ".." rows.
  EXPECT_EQ(Captions(*w), folders + files);
  // Rows are found by caption, since their positions depend on the locale's sort order. Column 1
  // is the size, with digits grouped in threes.
  EXPECT_EQ(w->ListModel()->index(w->ListModel()->RowOfCaption("Makefile"), 1).data().toString(), "300");
  EXPECT_EQ(w->ListModel()->index(w->ListModel()->RowOfCaption("zeta.bin"), 1).data().toString(), "5 000");
  // A folder leaves the size column empty rather than showing 0.
  EXPECT_EQ(w->ListModel()->index(w->ListModel()->RowOfCaption("beta"), 1).data().toString(), "");

  // Walk into every folder once so the tree model is checked beyond the root.
  for (const char* f : {"Alpha Folder", "Long Folder Name"}) {
    const QModelIndex node = TreeNode(*w, {f});
    ASSERT_TRUE(node.isValid()) << f;
    // Making a node current is what moves the window into that folder, so both models change under
    // the testers.
    Find<QTreeView>(*w, "TreeView")->setCurrentIndex(node);
  }
  // The testers are still attached, so emptying the models has to send proper signals too.
  w->CloseImage();
  EXPECT_EQ(w->ListModel()->rowCount(), 0);
  EXPECT_EQ(w->TreeModel()->rowCount(), 0);
  EXPECT_EQ(w->windowTitle(), "Vellicor");
}

// The steps build on each other: each one starts in the folder where the previous one ended, so
// they cannot be reordered freely. After each move, Path tells where the window went, and some
// steps also check that the tree, the list and the path box follow.
TEST_F(MainWindowTest, NavigationByTreePathBoxMouseAndKeys) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  w->show();
  QTreeView* tree = Find<QTreeView>(*w, "TreeView");
  QComboBox* combo = Find<QComboBox>(*w, "TreeCombo");
  QAction* up = Find<QAction>(*w, "UpDir");
  FileListView* list = w->List();

  // Tree.
  tree->setCurrentIndex(TreeNode(*w, {"Long Folder Name", "Sub Folder Two"}));
  EXPECT_EQ(Path(*w), "/|Long Folder Name|Sub Folder Two");
  // One row for each level: the root and the two folders below it.
  EXPECT_EQ(combo->count(), 3);
  // trimmed() removes blanks around the row's text, leaving the name to compare.
  EXPECT_EQ(combo->itemText(2).trimmed(), "Sub Folder Two");
  EXPECT_EQ(Captions(*w), QStringList({"..", "deep file.txt"}));
  EXPECT_TRUE(up->isEnabled());

  // Path box: the root row.
  combo->setCurrentIndex(0);
  // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test has to
  // send the signal itself.
  emit combo->activated(0);
  EXPECT_EQ(Path(*w), "/");
  EXPECT_EQ(tree->currentIndex(), w->TreeModel()->index(0, 0));
  EXPECT_FALSE(up->isEnabled());

  // Double click on a folder item.
  const int row = w->ListModel()->RowOfCaption("Long Folder Name");
  QAbstractItemView* view = list->Current();
  // visualRect is in viewport coordinates, which is why the mouse events go to the viewport and
  // not to the view.
  const QRect rect = view->visualRect(w->ListModel()->index(row, 0));
  // The plain click comes first because an item view treats a double click as such only on the
  // item that was pressed before.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(Path(*w), "/|Long Folder Name");
  // The tree follows.
  EXPECT_EQ(FolderTreeModel::EntryOf(tree->currentIndex()), w->CurrentFolder());

  // Enter on a selected folder opens it and focuses its first item.
  list->SetCurrentRow(w->ListModel()->RowOfCaption("Sub Folder Two"), true);
  QTest::keyClick(list->Current(), Qt::Key_Return);
  EXPECT_EQ(Path(*w), "/|Long Folder Name|Sub Folder Two");
  EXPECT_EQ(list->CurrentRow(), 0);

  // Enter on ".." with nothing selected goes up and selects the folder we came from.
  list->Selection()->clearSelection();
  // Passing false makes the row current without selecting it, the state in which Enter has to act
  // on the current row instead of a selection.
  list->SetCurrentRow(0, false);
  QTest::keyClick(list->Current(), Qt::Key_Return);
  EXPECT_EQ(Path(*w), "/|Long Folder Name");
  // Going up puts the cursor on the folder just left, so a user can step back in with Enter.
  EXPECT_EQ(w->ListModel()->CaptionAt(list->CurrentRow()), "Sub Folder Two");
  EXPECT_TRUE(list->Selection()->isRowSelected(list->CurrentRow()));

  // Backspace and the Up action.
  QTest::keyClick(list->Current(), Qt::Key_Backspace);
  EXPECT_EQ(Path(*w), "/");
  EXPECT_EQ(w->ListModel()->CaptionAt(list->CurrentRow()), "Long Folder Name");
  // Reaches beta through the tree rather than the list, to show that Up finds the folder to mark
  // however it was entered.
  tree->setCurrentIndex(TreeNode(*w, {"beta"}));
  up->trigger();
  EXPECT_EQ(Path(*w), "/");
  EXPECT_EQ(w->ListModel()->CaptionAt(list->CurrentRow()), "beta");
  up->trigger();  // at the root: nothing
  EXPECT_EQ(Path(*w), "/");
}

TEST_F(MainWindowTest, ShortNamesKeepTheFolderDeepInTheTree) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  QAbstractItemModelTester listTester(w->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester treeTester(w->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QTreeView* tree = Find<QTreeView>(*w, "TreeView");
  tree->setCurrentIndex(TreeNode(*w, {"Long Folder Name", "Sub Folder Two"}));
  // Kept for comparing identity: switching between long and short names must relabel the same
  // entries, not load new ones, or this pointer would no longer match.
  velDiskImageFile* folder = w->CurrentFolder();

  Find<QAction>(*w, "mmFAT_short")->trigger();
  EXPECT_EQ(w->CurrentFolder(), folder);
  EXPECT_TRUE(w->ShortNames());
  // The short names are the first six letters without spaces plus a number: "Long Folder Name"
  // becomes LONGFO~1.
  EXPECT_EQ(Path(*w), "/|LONGFO~1|SUBFOL~1");
  QComboBox* combo = Find<QComboBox>(*w, "TreeCombo");
  EXPECT_EQ(combo->itemText(combo->count() - 1).trimmed(), "SUBFOL~1");
  EXPECT_EQ(FolderTreeModel::EntryOf(tree->currentIndex()), folder);
  // The parent has to stay open, otherwise the current folder would be hidden in the tree after
  // the switch.
  EXPECT_TRUE(tree->isExpanded(tree->currentIndex().parent()));
  EXPECT_EQ(tree->currentIndex().data().toString(), "SUBFOL~1");
  // The list is relabelled as well, and the extension is kept: "deep file.txt" turns into
  // DEEPFI~1.TXT.
  EXPECT_TRUE(Captions(*w).contains("DEEPFI~1.TXT"));

  Find<QAction>(*w, "mmFAT_short")->trigger();  // already checked: nothing changes
  EXPECT_EQ(w->CurrentFolder(), folder);
  Find<QAction>(*w, "mmFAT_long")->trigger();
  EXPECT_EQ(Path(*w), "/|Long Folder Name|Sub Folder Two");
  EXPECT_TRUE(Find<QAction>(*w, "mmFAT_long")->isChecked());
}

TEST_F(MainWindowTest, CdViewsAndCancelledFirstLoad) {
  auto w = Open(TestImages().Cd);
  ASSERT_NE(w->Image(), nullptr);
  // Switching views replaces both models' contents: the testers watch every change.
  QAbstractItemModelTester listTester(w->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester treeTester(w->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The current view is a member of the ISO class, so the test looks at the image directly besides
  // the checked state of the menu items.
  auto* iso = dynamic_cast<velDiskImageIso*>(w->Image());
  ASSERT_NE(iso, nullptr);
  QAction* joliet = Find<QAction>(*w, "mmJoliet");
  QAction* rock = Find<QAction>(*w, "mmRockRidge");
  QAction* plain = Find<QAction>(*w, "mmISO9660");
  // With all three views present, Joliet is the one shown on opening.
  EXPECT_TRUE(joliet->isChecked());
  EXPECT_TRUE(plain->isEnabled() && joliet->isEnabled() && rock->isEnabled());
  EXPECT_FALSE(Find<QAction>(*w, "mmFAT_long")->isEnabled());

  // Cancel during the first load of the Rock Ridge view: no question, back to Joliet.
  MessageRecorder messages;
  TfmOpenProgress* progress = w->OpenProgress();
  // Queued before the trigger, because the trigger loads the view before it returns. The click
  // arrives while the load lets events through.
  QTimer::singleShot(0, progress, &TfmOpenProgress::CancelClick);
  rock->trigger();
  // Here an earlier view can be returned to, so cancelling needs no question about a partial
  // image; cancelling the opening itself does ask.
  EXPECT_TRUE(messages.Shown.empty()) << messages.Texts().toStdString();
  EXPECT_TRUE(progress->Cancelled());
  EXPECT_EQ(iso->View, velDiskImageIso::ViewJoliet);
  EXPECT_TRUE(joliet->isChecked());
  EXPECT_FALSE(rock->isChecked());
  EXPECT_FALSE(progress->isVisible());
  // The main window must be usable again after the cancelled load.
  EXPECT_TRUE(w->isEnabled());

  // Asked again, the view loads in full.
  rock->trigger();
  EXPECT_EQ(iso->View, velDiskImageIso::ViewRockRidge);
  EXPECT_TRUE(rock->isChecked());
  // The tree cut short by the cancel must not be reused: the second request has to end with a
  // complete one.
  EXPECT_FALSE(iso->GetRoot()->Incomplete);
  // Rock Ridge keeps names that differ only in letter case.
  const QStringList names = Captions(*w);
  EXPECT_TRUE(names.contains("case.txt") && names.contains("Case.txt")) << names.join(",").toStdString();

  plain->trigger();
  EXPECT_EQ(iso->View, velDiskImageIso::ViewIso9660);
  EXPECT_TRUE(plain->isChecked());
  EXPECT_EQ(Path(*w), "/");
}

// A disk of two FAT partitions and an exFAT one: the View menu offers all three,
// switching keeps the models sound (also to and from another file system), and a
// partition of no file system is offered but cannot be chosen.
TEST_F(MainWindowTest, PartitionsSwitchLikeViews) {
  vel::test::TempDir dir;
  const std::string disk = dir / "disk.img";
  const std::string one = dir / "one.txt", two = dir / "two.txt";
  vel::test::WriteText(one, "1");
  vel::test::WriteText(two, "2");
  // Start and size are in sectors of 512 bytes and the partitions follow one another: 2048 + 20480
  // = 22528, + 20480 = 43008, + 2048 = 45056, and the last ends at 61440 of the disk's 65536.
  // Types 6 and e mark FAT16, 83 Linux and 7 exFAT.
  ASSERT_TRUE(vel::test::Run("truncate -s 32M " + vel::test::Quote(disk) +
                             " && printf 'label: dos\\nstart=2048, size=20480, type=6\\nstart=22528, size=20480, "
                             "type=e\\nstart=43008, size=2048, type=83\\nstart=45056, size=16384, type=7\\n' | "
                             "sfdisk -q " +
                             vel::test::Quote(disk)));
  // Made in a file of its own and copied in at sector 45056. 8 MB are 16384 sectors, exactly the
  // size of partition 4, and conv=notrunc keeps the rest of the disk.
  const std::string exfat = dir / "exfat.img";
  ASSERT_TRUE(vel::test::Run("truncate -s 8M " + vel::test::Quote(exfat) + " && mkfs.exfat -L EXPART " +
                             vel::test::Quote(exfat) + " >/dev/null && dd if=" + vel::test::Quote(exfat) +
                             " of=" + vel::test::Quote(disk) + " bs=512 seek=45056 conv=notrunc status=none"));
  for (const auto& [start, file] : {std::pair{2048, one}, std::pair{22528, two}}) {
    // mtools wants the partition's position in bytes after "@@", whereas mkfs.fat takes it in
    // sectors: start 2048 becomes 1048576.
    const std::string at = disk + "@@" + std::to_string(start * 512);
    // 10240 blocks of 1 KB fill the 20480 sectors of the partition. One sector per cluster gives
    // about 20000 clusters, within the range of FAT16.
    ASSERT_TRUE(vel::test::Run("mkfs.fat -F 16 -s 1 --offset " + std::to_string(start) + " " + vel::test::Quote(disk) +
                               " 10240 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " + vel::test::Quote(at) + " " +
                               vel::test::Quote(file) + " ::/"));
  }
  auto w = Open(disk);
  ASSERT_NE(w->Image(), nullptr);
  QAbstractItemModelTester listTester(w->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester treeTester(w->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAction* first = Find<QAction>(*w, "mmPartition1");
  QAction* second = Find<QAction>(*w, "mmPartition2");
  QAction* linux = Find<QAction>(*w, "mmPartition3");
  EXPECT_EQ(first->text(), "Partition 1 (FAT16, 10 MB)");
  EXPECT_TRUE(first->isChecked() && first->isEnabled() && second->isEnabled());
  // Partition 3 was never formatted, yet its item exists and is merely disabled.
  EXPECT_FALSE(linux->isEnabled());
  EXPECT_EQ(Captions(*w), QStringList{"one.txt"});

  second->trigger();
  // Partition numbers count from 1, like the names of the menu items.
  EXPECT_EQ(w->Image()->CurrentPartition, 2);
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(first->isChecked());
  EXPECT_EQ(Captions(*w), QStringList{"two.txt"});
  EXPECT_EQ(Path(*w), "/");
  QAction* exfatItem = Find<QAction>(*w, "mmPartition4");
  ASSERT_TRUE(exfatItem->isEnabled());
  // From FAT to exFAT the file system itself changes, not just the volume, so the label and the
  // list must come from the new one.
  exfatItem->trigger();
  EXPECT_EQ(w->Image()->CurrentPartition, 4);
  EXPECT_EQ(w->Image()->VolumeLabel, "EXPART");
  EXPECT_TRUE(Find<QAction>(*w, "mmPartition4")->isChecked());
  // A freshly made exFAT volume has no files, and its root shows no "..".
  EXPECT_EQ(Captions(*w), QStringList{});
  // The way back to FAT is tested too: the list must show the first volume's file again.
  Find<QAction>(*w, "mmPartition1")->trigger();
  EXPECT_EQ(w->Image()->CurrentPartition, 1);
  EXPECT_EQ(Captions(*w), QStringList{"one.txt"});
  // The items are built once per image.
  EXPECT_EQ(w->findChildren<QAction*>("mmPartition1").size(), 1);
}

// A single-board computer's card: the View menu offers its ext4 root beside the
// FAT32 boot partition it opens with, and switching lists the root's files.
TEST_F(MainWindowTest, CardOffersItsExtPartitionBesideTheFatOne) {
  vel::test::TempDir dir;
  const std::string card = dir / "card.img", source = dir / "root";
  vel::test::WriteText(dir / "boot.txt", "boot");
  std::filesystem::create_directories(source + "/etc");
  vel::test::WriteText(source + "/etc/hostname", "card");
  // The boot partition covers sectors 2048 to 75775: 73728 sectors are 36864 blocks of 1 KB, and
  // one sector per cluster gives enough clusters for FAT32. The ext4 file system starts at byte
  // 75776 * 512 = 38797312, and its 26624 KB fit in the 27648 KB left on the card.
  ASSERT_TRUE(vel::test::Run(
      "truncate -s 64M " + vel::test::Quote(card) +
      " && printf 'label: dos\\nstart=2048, size=73728, type=c\\nstart=75776, type=83\\n' | sfdisk -q " +
      vel::test::Quote(card) + " && mkfs.fat -F 32 -s 1 --offset 2048 " + vel::test::Quote(card) +
      " 36864 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " + vel::test::Quote(card + "@@1048576") + " " +
      vel::test::Quote(dir / "boot.txt") + " ::/ && mke2fs -q -F -t ext4 -L rootfs -E offset=" +
      std::to_string(75776 * 512) + " -d " + vel::test::Quote(source) + " " + vel::test::Quote(card) + " 26624"));
  auto w = Open(card);
  ASSERT_NE(w->Image(), nullptr);
  QAbstractItemModelTester listTester(w->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester treeTester(w->TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The card opens on the first partition that can be read, before anything is chosen in the menu.
  EXPECT_EQ(w->Image()->CurrentPartition, 1);
  EXPECT_EQ(Captions(*w), QStringList{"boot.txt"});
  QAction* root = Find<QAction>(*w, "mmPartition2");
  ASSERT_NE(root, nullptr);
  // Checks the beginning only, leaving out the size that follows the name of the file system.
  EXPECT_TRUE(root->text().startsWith("Partition 2 (ext4")) << root->text().toStdString();
  ASSERT_TRUE(root->isEnabled());
  root->trigger();
  EXPECT_EQ(w->Image()->CurrentPartition, 2);
  EXPECT_EQ(w->Image()->VolumeLabel, "rootfs");
  EXPECT_TRUE(Captions(*w).contains("etc"));
  // mke2fs creates this folder itself, so it was not in the source folder.
  EXPECT_TRUE(Captions(*w).contains("lost+found"));
  // Going back must bring the FAT files again, with the testers watching the models in both
  // directions.
  Find<QAction>(*w, "mmPartition1")->trigger();
  EXPECT_EQ(Captions(*w), QStringList{"boot.txt"});
}

// A capture's map beside a CD marks its files in every view: switching to a view
// with its own tree marks that tree too.
TEST_F(MainWindowTest, CaptureDamageHoldsInEveryView) {
  vel::test::TempDir dir;
  std::filesystem::create_directory(dir / "src");
  // 5000 bytes take three sectors of 2048, so the file lies wholly in the area marked bad below.
  vel::test::WriteText(dir / "src/hello.txt", std::string(5000, 'h'));
  const std::string image = dir / "cd.iso";
  // -J adds Joliet names and -R Rock Ridge ones, so the one image offers the three views the loop
  // goes through.
  ASSERT_TRUE(vel::test::Run("xorriso -as mkisofs -quiet -J -R -o " + vel::test::Quote(image) + " " +
                             vel::test::Quote(dir / "src")));
  // Every sector after the volume descriptors unreadable.
  const auto size = std::filesystem::file_size(image);
  char map[200];
  // The layout of a ddrescue map: a status line, then position, size and state, with + for rescued
  // and - for bad. 0x9000 is 36864, or 18 sectors of 2048, so sectors 0 to 17 count as good and
  // everything from there to the end of the image as bad.
  std::snprintf(map, sizeof map, "# Mapfile\n0x0 + 1\n0x0 0x%X +\n0x%X 0x%llX -\n", 0x9000, 0x9000,
                static_cast<unsigned long long>(size - 0x9000));
  // The map is found by its name: the image's full name with .map added, here cd.iso.map.
  vel::test::WriteText(image + ".map", map);
  auto w = Open(image);
  ASSERT_NE(w->Image(), nullptr);
  for (const char* view : {"mmJoliet", "mmISO9660", "mmRockRidge"}) {
    SCOPED_TRACE(view);
    Find<QAction>(*w, view)->trigger();
    ASSERT_TRUE(Find<QAction>(*w, view)->isChecked());
    // The plain ISO 9660 view has upper-case names, so the same file is looked up under another
    // name there. view is a plain char pointer, hence the std::string for comparing text and not
    // addresses.
    velDiskImageFile* hello =
        w->Image()->GetRoot()->FindEntry(view == std::string("mmISO9660") ? u"HELLO.TXT" : u"hello.txt");
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(hello->Damaged);
    // The flag tells that the damage comes from the capture's map and not from a fault in the file
    // system.
    EXPECT_TRUE(hello->DamageFlags & DamageCaptureSectors);
  }
}

TEST_F(MainWindowTest, PartialOpenQuestion) {
  // No: loading goes on unchanged. Yes: the image opens with what was read.
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    MessageRecorder messages;
    // One prepared answer for the one question expected; its value decides how the load goes on.
    messages.Answers = {answer};
    TfmMain w;
    // Has to be queued first, since OpenImage does not return until loading is over.
    QTimer::singleShot(0, w.OpenProgress(), &TfmOpenProgress::CancelClick);
    w.OpenImage(QString::fromStdString(TestImages().Fat));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text,
              "Do you want to open the image file partially?\nWarning: files and folders may be shown incorrectly");
    EXPECT_TRUE(messages.Shown[0].Question);
    ASSERT_NE(w.Image(), nullptr);
    // Incomplete follows the answer: Yes keeps a partial tree, No finishes the load as if nothing
    // had been clicked.
    EXPECT_EQ(w.Image()->GetRoot()->Incomplete, answer);
    if (!answer) {
      // Three folders and four files, the full root of the test disk.
      EXPECT_EQ(w.ListModel()->rowCount(), 7);
    }
  }
}

TEST_F(MainWindowTest, ColumnSortRules) {
  auto w = Open(TestImages().Cd);
  ASSERT_NE(w->Image(), nullptr);
  auto* iso = dynamic_cast<velDiskImageIso*>(w->Image());
  // Changes the view on the image directly, past the menu, so the window must be told to rebuild
  // its tree afterwards. Rock Ridge is needed for two names that differ only in case.
  ASSERT_TRUE(iso->SelectView(velDiskImageIso::ViewRockRidge));
  w->BuildFolderTree(iso->GetRoot());
  // Root: folders "new" (2022) and "old" (1999); files case.txt (3 bytes, 2012), Case.txt (5, 2013).
  struct Step {
    int column;
    // Columns count from 1 and the sign gives the direction: 2 is ascending by size and -2
    // descending.
    int sortColumn;
    QStringList order;
  };
  const QStringList up = LocaleSorted({"case.txt", "Case.txt"});
  const QStringList down = {up[1], up[0]};
  // Each step clicks on the state left by the one before, so the order of the rows matters: a
  // second click on the same column turns the direction round, while a click on another starts it
  // ascending.
  const Step steps[] = {
      {2, 2, {"new", "old", "case.txt", "Case.txt"}},   // size ascending, folders by name
      {2, -2, {"new", "old", "Case.txt", "case.txt"}},  // size descending, folders still by name
      {4, 4, {"old", "new", "case.txt", "Case.txt"}},   // modified: folders by date too
      {4, -4, {"new", "old", "Case.txt", "case.txt"}},
      {1, 1, QStringList({"new", "old"}) + up},     // a new column starts ascending
      {1, -1, QStringList({"new", "old"}) + down},  // names descending: files only
      {3, 3, QStringList({"new", "old"}) + down},   // one type for both: the order stays
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.column);
    w->ListViewColumnClick(s.column);
    EXPECT_EQ(w->SortColumn(), s.sortColumn);
    EXPECT_EQ(Captions(*w), s.order);
    // Header sections count from 0, so sort column -4 marks section 3.
    const int marked = std::abs(s.sortColumn) - 1;
    // Exactly one header carries the sort arrow: the marked section must have a decoration and the
    // other three none.
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(w->ListModel()->headerData(c, Qt::Horizontal, Qt::DecorationRole).isNull(), c != marked) << c;
  }
  // ".." stays first under every sort.
  w->ShowFolder(false, iso->GetRoot()->FindChild(u"old"));
  // Each column is clicked twice in a row, so both directions are covered.
  for (int column : {1, 1, 2, 2, 3, 3, 4, 4}) {
    w->ListViewColumnClick(column);
    EXPECT_EQ(w->ListModel()->CaptionAt(0), "..") << column;
  }
}

TEST_F(MainWindowTest, SelectionSummaries) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  // Uses the program's own size format: this test is about the sums and the wording, not about how
  // a size is written.
  auto size = [](double bytes) { return QString::fromStdString(FormatSize(bytes)); };
  // Long Folder Name holds 7 + 10 bytes; Makefile 300, notes.txt 1024, README.TXT 21, zeta.bin 5000.
  struct Case {
    const char* name;
    QStringList rows;
    QString text;
  };
  // Sizes of folders include what lies below them. Three files: 300 + 1024 + 21 = 1345. Mixed: 17
  // + 21 + 5000 = 5038. The mixed case has its own wording, with "(s)" in place of real plurals.
  const Case cases[] = {
      {"one file", {"notes.txt"}, "notes.txt (" + size(1024) + ")"},
      {"one folder", {"Long Folder Name"}, "Long Folder Name folder (" + size(17) + ")"},
      {"three files", {"Makefile", "notes.txt", "README.TXT"}, "Selected 3 files (" + size(1345) + ")"},
      {"two folders", {"Alpha Folder", "beta"}, "Selected 2 folders (" + size(0) + ")"},
      {"two files and a folder",
       {"Long Folder Name", "README.TXT", "zeta.bin"},
       "Selected 2 file(s) and 1 folder(s) (" + size(5038) + ")"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> rows;
    // Looks rows up by caption, so the cases do not depend on the sort order of the locale.
    for (const QString& n : c.rows) rows.push_back(w->ListModel()->RowOfCaption(n));
    SelectRows(*w, rows);
    EXPECT_EQ(w->StatusText(2), c.text);
  }
  // Ctrl+A in a subfolder leaves ".." unselected; the summary counts the rest.
  w->show();
  Find<QTreeView>(*w, "TreeView")->setCurrentIndex(TreeNode(*w, {"Long Folder Name"}));
  ASSERT_EQ(Captions(*w), QStringList({"..", "Sub Folder Two", "a.txt"}));
  // The key press is meant for the list, which takes part in shortcuts and selection only with the
  // focus on it.
  w->List()->Current()->setFocus();
  QTest::keyClick(w->List()->Current(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(w->List()->Selection()->isRowSelected(0));
  EXPECT_TRUE(w->List()->Selection()->isRowSelected(1));
  // a.txt has 7 bytes and Sub Folder Two holds a file of 10.
  EXPECT_EQ(w->StatusText(2), "Selected 1 file(s) and 1 folder(s) (" + size(17) + ")");
}

TEST_F(MainWindowTest, DamagedEntriesAndFolders) {
  // A file whose recorded size runs past the end of the image.
  vel::test::TempDir dir;
  const std::string image = dir / "damaged.img";
  // The test image is shared, so the damage is done to a copy.
  ASSERT_TRUE(vel::test::Run("cp " + vel::test::Quote(TestImages().Fat) + " " + vel::test::Quote(image)));
  std::vector<std::uint8_t> bytes = vel::test::ReadBytes(image);
  // FAT keeps a short name as eight plus three characters padded with blanks and without a dot, so
  // this is how zeta.bin looks in its directory entry.
  const std::string name = "ZETA    BIN";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  // Overwrites the size field of that entry. The bytes are little-endian, FF FF FF 7F being
  // 7FFFFFFFh or 2 147 483 647 bytes, far beyond an image of 1 474 560.
  vel::test::Patch(image, (at - bytes.begin()) + vel::dirent::FileSize, {0xFF, 0xFF, 0xFF, 0x7F});

  auto w = Open(image);
  ASSERT_NE(w->Image(), nullptr);
  const int row = w->ListModel()->RowOfCaption("zeta.bin");
  EXPECT_EQ(w->ListModel()->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color(), DamageColour());
  // Row 0 is a folder without damage: it must have no colour of its own, so the view uses its
  // normal text colour.
  EXPECT_FALSE(w->ListModel()->index(0, 0).data(Qt::ForegroundRole).isValid());
  EXPECT_EQ(w->StatusText(1), "Folder is damaged");
  EXPECT_FALSE(Find<QLabel>(*w, "DamagedImageInd")->isHidden());
  // Damage to a file also colours the folder that holds it, here the root node of the tree.
  EXPECT_EQ(w->TreeModel()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), DamageColour());
}

// The damage red reads on light and dark schemes alike (a contrast of at least
// 4.5 to the list's background, as for body text).
TEST(SchemeColours, DamageRedReadsOnLightAndDark) {
  // Relative luminance as WCAG defines it: each channel is first made linear, then weighted by how
  // bright the eye sees it.
  const auto luminance = [](const QColor& c) {
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  // White stands for light schemes and two near-black greys for dark ones. The palette is passed
  // in, so the test needs no window and does not touch the application's own colours.
  for (const QColor base : {QColor(Qt::white), QColor(0x23, 0x26, 0x29), QColor(0x1e, 0x1e, 0x1e)}) {
    SCOPED_TRACE(base.name().toStdString());
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    // The contrast ratio adds 0.05 to both luminances before dividing, so black on white gives
    // 1.05 / 0.05 = 21.
    const double a = luminance(DamageColour(palette)) + 0.05, b = luminance(base) + 0.05;
    // Either colour may be the lighter one, depending on the scheme, so the larger value is put on
    // top.
    EXPECT_GE(std::max(a, b) / std::min(a, b), 4.5);
  }
}

TEST_F(MainWindowTest, RecentFilesInTheFileMenu) {
  const Images& images = TestImages();
  auto w = Open(images.Fat);
  w->OpenImage(QString::fromStdString(images.Cd));
  // The list is newest first, so the CD opened last stands before the FAT image.
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit),
            QStringList({QString::fromStdString(images.Cd), QString::fromStdString(images.Fat)}));
  auto* first = w->findChild<QAction*>("RecentFile0");
  ASSERT_NE(first, nullptr);
  // Object names count from 0, while the shown number, which is also the access key, counts from
  // 1.
  EXPECT_EQ(first->text(), "&1 " + QString::fromStdString(images.Cd));

  // A vanished file: the message, and the entry is gone with the rest renumbered.
  vel::test::TempDir dir;
  const std::string gone = dir / "gone.img";
  ASSERT_TRUE(vel::test::Run("cp " + vel::test::Quote(images.Fat) + " " + vel::test::Quote(gone)));
  // Opened once while it still exists, which puts it at the top of the list as RecentFile0.
  w->OpenImage(QString::fromStdString(gone));
  QFile::remove(QString::fromStdString(gone));
  MessageRecorder messages;
  w->findChild<QAction*>("RecentFile0")->trigger();
  EXPECT_EQ(messages.Texts(), "Cannot open the file: The file '" + QString::fromStdString(gone) + "' was not found");
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit),
            QStringList({QString::fromStdString(images.Cd), QString::fromStdString(images.Fat)}));
  // Stored entries count from 0, so File2 was the third. With two left its key must be gone, and
  // the fallback "none" is what comes back.
  EXPECT_EQ(ReadSettingString("Last", "File2", "none"), "none");
  EXPECT_EQ(w->findChild<QAction*>("RecentFile2"), nullptr);
}

// A recent file is stored absolute and canonical: opened by a relative path it
// still opens from another working folder, and a link to it is the same entry.
TEST_F(MainWindowTest, RecentFilesAreAbsoluteAndCanonical) {
  vel::test::TempDir dir;
  const std::string image = dir / "disk.img";
  ASSERT_TRUE(vel::test::Run("cp " + vel::test::Quote(TestImages().Fat) + " " + vel::test::Quote(image)));
  ASSERT_TRUE(QFile::link(QString::fromStdString(image), QString::fromStdString(dir / "link.img")));
  // The working folder belongs to the whole process, so it is kept here and put back for the tests
  // that follow.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir.Path()));
  TfmMain w;
  // Three spellings of one file: a relative name, a link and a path with a redundant dot. They
  // have to end up as one entry.
  w.OpenImage("disk.img");
  w.OpenImage("link.img");
  w.OpenImage(QString::fromStdString(dir.Path()) + "/./disk.img");
  // Restored before the entry is used: a stored relative name would no longer find the file from
  // here.
  QDir::setCurrent(previous);
  // The expected path is made canonical too, since the temporary folder may itself be reached
  // through a link.
  const QString canonical = QFileInfo(QString::fromStdString(image)).canonicalFilePath();
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit), QStringList{canonical});
  MessageRecorder messages;
  w.findChild<QAction*>("RecentFile0")->trigger();
  EXPECT_TRUE(messages.Shown.empty()) << messages.Texts().toStdString();
  EXPECT_EQ(ReadRecentList("File", kRecentFilesLimit), QStringList{canonical});
}

TEST_F(MainWindowTest, StoredViewSettings) {
  // Settings are written before the window is created, which then starts with them. Style 3 is
  // large icons; the list style chosen further down is stored as 2.
  WriteSettingInteger("Configuration", "ListViewStyle", 3);
  WriteSettingBool("Configuration", "ShowFolders", false);
  WriteSettingString("Configuration", "TreeWidth", "wide");  // wrong type: the default
  auto w = Open(TestImages().Fat);
  EXPECT_TRUE(Find<QAction>(*w, "ViewAsLargeIcons")->isChecked());
  EXPECT_EQ(w->List()->Style(), ListStyle::LargeIcons);
  EXPECT_EQ(w->List()->Current(), w->List()->Icons());
  // Details and icons are two views on one model, so changing the style needs no second copy of
  // the list.
  EXPECT_EQ(w->List()->Icons()->model(), w->List()->Details()->model());
  EXPECT_FALSE(Find<QAction>(*w, "ShowFolders")->isChecked());
  EXPECT_TRUE(Find<QWidget>(*w, "TreePanel")->isHidden());

  Find<QAction>(*w, "ShowFolders")->trigger();
  // The fallback is false, so true can only come from the stored value; -1 below serves the same
  // purpose.
  EXPECT_TRUE(ReadSettingBool("Configuration", "ShowFolders", false));
  Find<QAction>(*w, "ViewAsList")->trigger();
  EXPECT_EQ(ReadSettingInteger("Configuration", "ListViewStyle", -1), 2);
  EXPECT_TRUE(Find<QAction>(*w, "ViewAsList")->isChecked());
  // The unusable width text must not leave the panel collapsed when it is shown.
  EXPECT_EQ(Find<QWidget>(*w, "TreePanel")->width() >= 180, true);
}

TEST_F(MainWindowTest, DroppedFiles) {
  auto w = std::make_unique<TfmMain>();
  const QUrl fat = QUrl::fromLocalFile(QString::fromStdString(TestImages().Fat));
  {
    MessageRecorder messages;
    // Two files are refused even if they are the same one, and nothing is opened.
    w->DropFiles({fat, fat});
    EXPECT_EQ(messages.Texts(), "Vellicor: Vellicor cannot open multiple files at once");
    EXPECT_EQ(w->Image(), nullptr);
  }
  // The same window accepts a single file after the refusal.
  w->DropFiles({fat});
  EXPECT_NE(w->Image(), nullptr);
}

// ---- Found while trying the program as a new user ------------------------

// Details: Size, Type and Modified are as wide as their widest text, Name takes
// the rest, and a name shown whole is not taken for a cut one.
// The first window (nothing stored) shows the folders and every Details column in
// full; the columns start at their own widths.
TEST_F(MainWindowTest, FirstWindowShowsEveryDetailsColumn) {
  TfmMain w;
  QTreeView* details = w.List()->Details();
  const int widths[] = {FileListView::kSizeWidth, FileListView::kTypeWidth, FileListView::kModifiedWidth};
  // Pins the constants themselves, so that changing a default width is a deliberate step; the next
  // line checks that the columns really start with them.
  EXPECT_EQ(std::vector<int>(std::begin(widths), std::end(widths)), (std::vector<int>{80, 120, 110}));
  for (int column = 1; column < 4; ++column) EXPECT_EQ(details->columnWidth(column), widths[column - 1]) << column;
  // SetUp has cleared the settings, so this is the placement of a first start, worked out for 1280
  // by 800.
  ApplyPlacement(w, ReadPlacement(QSize(1280, 800), QString()));
  EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  w.show();
  // Lets the pending resize and layout events run, as the widths read below are not settled before
  // that.
  QCoreApplication::processEvents();
  // The columns together are no wider than the visible area, so none has to be scrolled into view.
  EXPECT_LE(details->header()->length(), details->viewport()->width());
  EXPECT_GE(details->columnWidth(0), FileListView::kNameWidth);
}

// Ctrl+Q quits, Ctrl+W closes the image, F5 reads it again into the folder shown.
TEST_F(MainWindowTest, QuitCloseAndReload) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  auto* exit = Find<QAction>(*w, "mmExit");
  auto* close = Find<QAction>(*w, "mmCloseImage");
  auto* reload = Find<QAction>(*w, "mmReload");
  EXPECT_EQ(exit->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(close->shortcut(), QKeySequence("Ctrl+W"));
  EXPECT_EQ(reload->shortcut(), QKeySequence("F5"));
  // FindEntry takes a path below the root, with a backslash between the levels.
  velDiskImageFile* deep = w->Image()->GetRoot()->FindEntry(u"Long Folder Name\\Sub Folder Two");
  ASSERT_NE(deep, nullptr);
  w->ShowFolder(false, deep);
  // Kept as an address to compare with. After the reload neither this pointer nor deep may be read
  // through, because the entries belong to the image that was replaced.
  const velDiskImage* before = w->Image();
  reload->trigger();
  ASSERT_NE(w->Image(), nullptr);
  EXPECT_NE(w->Image(), before);
  // The folder is compared by its name and its parent's name, since the reloaded tree is made of
  // new entries.
  EXPECT_EQ(w->DisplayName(*w->CurrentFolder()), "Sub Folder Two");
  EXPECT_EQ(w->CurrentFolder()->Parent->Name, u"Long Folder Name");
  ASSERT_TRUE(close->isEnabled());
  close->trigger();
  EXPECT_EQ(w->Image(), nullptr);
  EXPECT_FALSE(close->isEnabled());
  EXPECT_FALSE(reload->isEnabled());
  // Shown first, so that being invisible afterwards is the effect of the exit command.
  w->show();
  exit->trigger();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, DetailsColumnsFitTheirContent) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  w->resize(900, 500);
  w->show();
  QCoreApplication::processEvents();
  QTreeView* details = w->List()->Details();
  // One text for each column, the widest in the model, so the check below covers the rows without
  // measuring them one by one.
  const QStringList widest = w->ListModel()->WidestTexts();
  ASSERT_EQ(widest.size(), 4);
  for (int column = 1; column < 4; ++column) {
    SCOPED_TRACE(column);
    EXPECT_FALSE(widest[column].isEmpty());
    // Strictly wider than the text alone, because a cell also needs margins.
    EXPECT_GT(details->columnWidth(column), details->fontMetrics().horizontalAdvance(widest[column]));
  }
  // Name fills the rest of the width.
  int sum = 0;
  for (int column = 0; column < 4; ++column) sum += details->columnWidth(column);
  // An exact match: Name takes what the other three leave, with no gap on the right and nothing to
  // scroll.
  EXPECT_EQ(sum, details->viewport()->width());
  const QModelIndex name = w->ListModel()->index(w->ListModel()->RowOfCaption("Long Folder Name"), 0);
  ASSERT_TRUE(name.isValid());
  EXPECT_FALSE(w->List()->TextCut(name));
}

// At a narrow width the Details view cuts the long name, and its tool tip shows it
// whole; a name that fits gets no tool tip.
TEST_F(MainWindowTest, CutNamesShowWholeInTheirToolTip) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  w->resize(900, 500);
  w->show();
  Find<QAction>(*w, "ViewAsDetails")->trigger();
  QTreeView* details = w->List()->Details();
  // Room for "Long" and a little margin, but not for "Long Folder Name". Set after the view has
  // been shown, as a fixed starting point for the cut name.
  details->setColumnWidth(0, details->fontMetrics().horizontalAdvance("Long") + 24);
  QCoreApplication::processEvents();
  const auto toolTipAt = [&](int row) {
    QToolTip::hideText();  // it goes after a moment
    // Waits for the old tip to vanish; otherwise the text of the previous call could be taken for
    // the answer to this one.
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
    const QModelIndex index = w->ListModel()->index(row, 0);
    const QPoint at = details->visualRect(index).center();
    // Sends the tool tip event directly, with the local and the global position, instead of
    // hovering and waiting for the delay. An empty result means that no tip came up.
    QHelpEvent event(QEvent::ToolTip, at, details->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(details->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const int longRow = w->ListModel()->RowOfCaption("Long Folder Name");
  ASSERT_GE(longRow, 0);
  EXPECT_TRUE(w->List()->TextCut(w->ListModel()->index(longRow, 0)));
  EXPECT_EQ(toolTipAt(longRow), "Long Folder Name");
  // Wide enough for the whole name: the same row must now be reported as uncut and stay without a
  // tip.
  details->setColumnWidth(0, 600);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->List()->TextCut(w->ListModel()->index(longRow, 0)));
  EXPECT_EQ(toolTipAt(longRow), "");
}

// In a narrow window the list scrolls sideways, and Name keeps room for its
// names rather than cutting them to a stub.
TEST_F(MainWindowTest, NarrowDetailsKeepNamesWhole) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  w->resize(520, 400);
  w->show();
  Find<QAction>(*w, "ViewAsDetails")->trigger();
  w->ShowFolder(false, w->Image()->GetRoot());
  QCoreApplication::processEvents();
  QTreeView* details = w->List()->Details();
  int others = 0;
  for (int column = 1; column < 4; ++column) others += details->columnWidth(column);
  // Makes sure the case is the intended one: if Name got only what is left over, it would have
  // less than 100 pixels here.
  ASSERT_GT(others + 100, details->viewport()->width());  // narrow indeed
  const QModelIndex name = w->ListModel()->index(w->ListModel()->RowOfCaption("Long Folder Name"), 0);
  ASSERT_TRUE(name.isValid());
  EXPECT_FALSE(w->List()->TextCut(name));
}

TEST_F(MainWindowTest, OneLineStylesShowWholeNames) {
  auto w = Open(TestImages().Fat);
  ASSERT_NE(w->Image(), nullptr);
  w->resize(900, 600);
  w->show();
  QListView* icons = w->List()->Icons();
  // Both styles are shown by the same icon view, so one pointer serves for the two rounds.
  for (const char* style : {"ViewAsSmallIcons", "ViewAsList"}) {
    SCOPED_TRACE(style);
    Find<QAction>(*w, style)->trigger();
    // The view arranges its items after the style changes, not at once, so the test waits until
    // the first item has a valid place.
    ASSERT_TRUE(WaitFor([&] { return icons->visualRect(w->ListModel()->index(0, 0)).isValid(); }));
    // Every cell is as wide as the grid allows, whatever the first name's width.
    for (int row = 0; row < w->ListModel()->rowCount(); ++row)
      EXPECT_GE(icons->visualRect(w->ListModel()->index(row, 0)).width(), 170)
          << w->ListModel()->CaptionAt(row).toStdString();
  }
}

// Loading stopped as it reaches one folder: that folder and the image say so.
TEST_F(MainWindowTest, PartiallyOpenedImageMarksFoldersNotRead) {
  TfmMain w;
  // The binder is handed the image being opened and hooks its loading steps. Setting abort when
  // loading reaches this one folder stops it at a known point, which a timed click on Cancel could
  // not promise.
  SetImageEventBinder([](velDiskImage& image) {
    image.OnLoadStage = [](velDiskImage&, bool& abort, int stage, velDiskImageFile* folder) {
      // The folder pointer is tested before its name is read, so a stage reported without a folder
      // is passed over.
      if (stage == 3 && folder && folder->Name == u"Long Folder Name") abort = true;
    };
  });
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  // Taken off right after the load, so that opening the same image again below, and images in
  // other tests, load in full.
  SetImageEventBinder({});
  ASSERT_NE(w.Image(), nullptr);
  ASSERT_TRUE(w.Image()->GetRoot()->Incomplete);
  EXPECT_TRUE(w.StatusText(0).endsWith(" (opened partially)")) << w.StatusText(0).toStdString();
  EXPECT_EQ(w.StatusText(1), "Folder is OK");  // the root was read

  const QModelIndex node = TreeNode(w, {"Long Folder Name"});
  ASSERT_TRUE(node.isValid());
  // A folder that was not read has the same colour in the tree as a damaged one.
  EXPECT_EQ(node.data(Qt::ForegroundRole).value<QBrush>().color(), DamageColour());
  w.ShowFolder(false, w.Image()->GetRoot()->FindChild(u"Long Folder Name"));
  // Shown for the folder itself; the root, which was read, keeps its normal text even in a partial
  // image.
  EXPECT_EQ(w.StatusText(1), "Folder was not read");
  EXPECT_FALSE(Find<QLabel>(w, "StatusPanel1Icon")->isHidden());

  // A whole image reads as before.
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  EXPECT_FALSE(w.StatusText(0).contains("partially"));
  // No colour left over: the marks belong to the partial tree and go with it.
  EXPECT_FALSE(TreeNode(w, {"Long Folder Name"}).data(Qt::ForegroundRole).isValid());
}

// The window system appends an application display name to every caption; none is set.
TEST_F(MainWindowTest, CaptionsAreTheProgramsOwn) {
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName("Renamed");
  // Qt falls back to the application name while no display name is set, so the new name is
  // returned only in that case. A display name set anywhere would come back here instead.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Renamed");
  // The application object is shared by the tests, so its name is put back.
  QCoreApplication::setApplicationName(name);
  auto w = Open(TestImages().Fat);
  EXPECT_EQ(w->windowTitle(), "Vellicor - " + QString::fromStdString(TestImages().Fat));
}

// Disabled tool buttons draw their icon's disabled pixmap: it must be plainly fainter.
TEST_F(MainWindowTest, ToolButtonsShowTheirState) {
  TfmMain w;
  // Adds up the alpha of the pixels as a measure of how strongly the icon is drawn. ARGB32 gives a
  // known pixel layout to read from, whatever format the pixmap had.
  const auto opacity = [](const QIcon& icon, QIcon::Mode mode) {
    const QImage image = icon.pixmap(16, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
  };
  for (const char* name : {"UpDirBtn", "ViewAsBtn", "ShowFoldersBtn"}) {
    SCOPED_TRACE(name);
    const QIcon icon = Find<QToolButton>(w, name)->icon();
    // Rules out an empty icon, for which comparing the two states would say nothing.
    ASSERT_GT(opacity(icon, QIcon::Normal), 0);
    // Less than half of the normal strength, so that a barely visible difference does not count as
    // a disabled look.
    EXPECT_LT(opacity(icon, QIcon::Disabled), 0.5 * opacity(icon, QIcon::Normal));
  }
}

TEST_F(MainWindowTest, IdleHintNamesOnlyShownMenus) {
  // No image is opened: the hint and the state of the commands are those of a fresh window.
  TfmMain w;
  const QString hint = Find<QLabel>(w, "ErrorMsgLabel")->text();
  EXPECT_EQ(hint, "Use the File > Open menu command to open a disk image file.");
  // Batch Capture stays in the Image menu, but off, without a drive to offer.
  EXPECT_TRUE(Find<QAction>(w, "mmBatchCapture")->isVisible());
  EXPECT_FALSE(Find<QAction>(w, "mmBatchCapture")->isEnabled());
}

}  // namespace
}  // namespace vel::ui::test

namespace vel::ui::test {
namespace {

// A cue sheet set: View > Tracks lists its tracks as files, and the properties
// window lists them too.
TEST_F(MainWindowTest, ACdSetHasItsTracksView) {
  vel::test::TempDir dir;
  vel::test::Run("mkdir -p " + vel::test::Quote(dir / "src") + " && echo hi > " + vel::test::Quote(dir / "src/a.txt"));
  vel::test::Run("genisoimage -quiet -o " + vel::test::Quote(dir / "d.iso") + " " + vel::test::Quote(dir / "src"));
  // The script turns the ISO file into a CD set in the folder set, whose disc.cue is opened below.
  vel::test::Run("python3 " + vel::test::Quote(vel::test::FixturesDir() + "/make-cd-set.py") + " single " +
                 vel::test::Quote(dir / "d.iso") + " " + vel::test::Quote(dir / "set") + " 30");
  auto w = Open(dir / "set/disc.cue");
  ASSERT_NE(w->Image(), nullptr);
  QAbstractItemModelTester listTester(w->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAction* tracks = Find<QAction>(*w, "mmTracks");
  EXPECT_TRUE(tracks->isEnabled());
  // The view is offered but not chosen: a set opens showing its files.
  EXPECT_FALSE(tracks->isChecked());
  tracks->trigger();
  EXPECT_TRUE(tracks->isChecked());
  // The menu and the image must agree on the view, so both are asked.
  EXPECT_EQ(w->Image()->CurrentNameView(), "tracks");
  // One row for each track of the set; the second is offered as a WAV file, as the lookup by name
  // shows.
  EXPECT_EQ(w->ListModel()->rowCount(), 2);
  EXPECT_NE(w->Image()->GetRoot()->FindEntry(u"Track 02.wav"), nullptr);

  // A plain CD has no tracks view.
  auto plain = Open(dir / "d.iso");
  // The item exists for a plain image too, but stays disabled.
  EXPECT_FALSE(Find<QAction>(*plain, "mmTracks")->isEnabled());
}

}  // namespace
}  // namespace vel::ui::test
