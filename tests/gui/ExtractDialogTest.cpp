// The extract dialog and Image > Extract To: the destination made absolute before
// the create question, the strict free-space check, a selection extracted.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

#include "UiSupport.h"
#include "common/Formatting.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_OpenWith.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/FolderTreeModel.h"
#include "gui/main/fm_Main.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

// The size needed comes first and the free space second. The need must be smaller than the free
// space, so 10,000,000 bytes into 10,000,000 free is refused, while one byte less fits.
TEST(ExtractDialogTest, FreeSpaceCheckIsStrict) {
  EXPECT_FALSE(FitsInFreeSpace(10'000'000, 10'000'000));
  EXPECT_TRUE(FitsInFreeSpace(9'999'999, 10'000'000));
  EXPECT_FALSE(FitsInFreeSpace(1, 0));  // a failed query counts as no space
}

// Typing just "out" must yield a question that names the full path under the current directory,
// and only a Yes may lead to files being written there.
TEST(ExtractDialogTest, RelativeDestinationMadeAbsoluteBeforeTheCreateQuestion) {
  ClearSettings();
  vel::test::TempDir base;
  const QString previous = QDir::currentPath();
  // The current directory belongs to the whole process, so the old one is kept in previous and put
  // back at the end, before base goes out of scope.
  QDir::setCurrent(QString::fromStdString(base.Path()));
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  // No has to come first: it leaves "out" missing, so the second pass is asked again. After a Yes
  // the folder would exist and there would be nothing to ask.
  for (bool create : {false, true}) {
    SCOPED_TRACE(create ? "Yes" : "No");
    MessageRecorder messages;
    messages.Answers = {create};
    // The dialog's answer is prepared before acExtractToExecute, because that call returns only
    // after the dialog has been dealt with.
    AnswerDialog(*w.ExtractDialog(), "out");
    w.acExtractToExecute(true);
    ASSERT_GE(messages.Shown.size(), 1u);
    const QString absolute = QString::fromStdString(base / "out");
    EXPECT_EQ(messages.Shown[0].Text, "Folder " + absolute + " does not exist.\nDo you want to create it?");
    EXPECT_EQ(QFile::exists(absolute + "/README.TXT"), create);
  }
  // The last pass answered Yes, so the report read here is that of a completed extraction.
  EXPECT_EQ(w.ExtractForm()->ReportLines(), QStringList{"Done"});
  QDir::setCurrent(previous);
}

// Nothing here sets the filter: called with false, acExtractToExecute must itself bring up the
// dialog with FilterSelected checked when the list has a selection.
TEST(ExtractDialogTest, SelectionFromThePopupIsExtracted) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  vel::test::TempDir target;
  const int row = w.ListModel()->RowOfCaption("README.TXT");
  ASSERT_GE(row, 0);
  w.List()->Selection()->select(w.ListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  MessageRecorder messages;
  AnswerDialog(*w.ExtractDialog(), QString::fromStdString(target.Path()));
  w.acExtractToExecute(false);
  EXPECT_TRUE(w.ExtractDialog()->findChild<QRadioButton*>("FilterSelected")->isChecked());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(target / "README.TXT")));
  // An unselected name tells a selective extraction from one of the whole image, provided the test
  // image holds notes.txt in its root.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target / "notes.txt")));
  EXPECT_EQ(w.ExtractForm()->ReportLines(), QStringList{"Done"});
  EXPECT_TRUE(messages.Shown.empty()) << messages.Texts().toStdString();
}

// Image > Extract To with "Selected Files" chosen and the focus in neither the
// list nor the tree extracts nothing, though the list has a selection.
TEST(ExtractDialogTest, SelectedWithTheFocusElsewhereExtractsNothing) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  w.show();
  w.findChild<QComboBox*>("TreeCombo")->setFocus();
  vel::test::TempDir target;
  const int row = w.ListModel()->RowOfCaption("README.TXT");
  ASSERT_GE(row, 0);
  // Selecting through the selection model leaves the keyboard focus where it is, so the combo box
  // keeps it while the list gains a selected row.
  w.List()->Selection()->select(w.ListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  MessageRecorder messages;
  ModalScript script({[&](QWidget* dialog) {
    dialog->findChild<QRadioButton*>("FilterSelected")->setChecked(true);
    dialog->findChild<QComboBox*>("ExtractTo")->setEditText(QString::fromStdString(target.Path()));
    dialog->findChild<QPushButton*>("OkBtn")->click();
  }});
  w.acExtractToExecute(true);
  // Zero steps left proves that the dialog opened and was confirmed; otherwise the missing file
  // below would also be explained by a dialog that never ran.
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target / "README.TXT")));
}

// Image > Extract To with "Selected Files": the list's selection when the list
// had the focus, the tree's folder when the tree had it, though the dialog took
// the focus meanwhile. The outcome line follows, with "Open Folder".
TEST(ExtractDialogTest, SelectedFilesFollowTheFocusTheMenuFound) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  w.show();
  // Qt gives the keyboard focus only to widgets of the active window, so the setFocus calls below
  // depend on this.
  QApplication::setActiveWindow(&w);
  std::vector<LaunchRequest> launched;
  SetLauncher([&](const LaunchRequest& r) {
    launched.push_back(r);
    return true;
  });
  const int row = w.ListModel()->RowOfCaption("README.TXT");
  ASSERT_GE(row, 0);
  w.List()->Selection()->select(w.ListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  struct Case {
    const char* focus;
    const char* expected;  // extracted
    const char* notExpected;
  };
  for (const Case& c : {Case{"list", "README.TXT", "beta"}, Case{"tree", "beta", "README.TXT"}}) {
    SCOPED_TRACE(c.focus);
    if (std::string(c.focus) == "list") {
      w.List()->Current()->setFocus();
    } else {
      auto* tree = w.findChild<QTreeView*>("TreeView");
      tree->setFocus();
      const QModelIndex beta = w.TreeModel()->IndexOf(w.Image()->GetRoot()->FindEntry(u"beta"));
      ASSERT_TRUE(beta.isValid());
      tree->setCurrentIndex(beta);
    }
    // A fresh folder for each pass keeps README.TXT from the list case out of the tree case, which
    // expects it to be absent.
    vel::test::TempDir target;
    MessageRecorder messages;
    ModalScript script({[&](QWidget* dialog) {
      dialog->findChild<QRadioButton*>("FilterSelected")->setChecked(true);
      dialog->findChild<QComboBox*>("ExtractTo")->setEditText(QString::fromStdString(target.Path()));
      dialog->findChild<QPushButton*>("OkBtn")->click();
    }});
    w.acExtractToExecute(true);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(target / c.expected)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target / c.notExpected)));
    // The number of files written depends on the case, so only the text before and after it is
    // compared.
    EXPECT_TRUE(
        w.OutcomeText().startsWith("Extracted to " + QString::fromStdString(target.Path()) + ". Files written: "))
        << w.OutcomeText().toStdString();
    EXPECT_TRUE(w.OutcomeText().endsWith(", skipped: 0, failed: 0.")) << w.OutcomeText().toStdString();
    auto* open = w.findChild<QPushButton*>("OpenFolderBtn");
    ASSERT_TRUE(open && open->isVisible());
    open->click();
    ASSERT_FALSE(launched.empty());
    // The vector keeps the requests of earlier passes; the last one belongs to this pass and must
    // name its own target.
    EXPECT_EQ(launched.back().Url.toLocalFile().toStdString(), target.Path());
  }
  SetLauncher({});
}

// Without room the message names the sizes needed and free, and the folder it
// offered to create is not made; the dialog stays for another destination.
TEST(ExtractDialogTest, NoRoomIsCheckedBeforeTheFolderIsMade) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  const std::int64_t total = w.Image()->GetRoot()->TotalSize();
  // Needed and free are both total, and a need equal to the free space is refused, so this is the
  // tightest case that must fail.
  SetFreeSpaceQuery([&](const std::string&) { return std::uint64_t(total); });  // the check is strict
  vel::test::TempDir base;
  // Neither level exists yet. Checking for "new" at the end also catches a path that was only
  // partly created.
  const QString destination = QString::fromStdString(base / "new/deeper");
  MessageRecorder messages;
  bool stayed = false;
  ModalScript script({[&](QWidget* dialog) {
    dialog->findChild<QComboBox*>("ExtractTo")->setEditText(destination);
    dialog->findChild<QPushButton*>("OkBtn")->click();
    // The click has handled the refusal by the time it returns, so visibility can be read at once.
    // The reject then closes the dialog, letting acExtractToExecute return.
    stayed = dialog->isVisible();
    static_cast<QDialog*>(dialog)->reject();
  }});
  w.acExtractToExecute(true);
  // The query is reset before the checks, since a failed ASSERT leaves the test early and would
  // otherwise leave a query referring to a dead local.
  SetFreeSpaceQuery({});
  EXPECT_TRUE(stayed);
  // Exactly one message means that the warning came without the create question.
  ASSERT_EQ(messages.Shown.size(), 1u) << messages.Texts().toStdString();
  EXPECT_EQ(messages.Shown[0].Icon, QMessageBox::Warning);
  const QString size = QString::fromStdString(FormatSize(double(total)));
  EXPECT_EQ(messages.Shown[0].Text, "Not enough free disk space on drive " + destination +
                                        " to extract the files.\n\nNeeded: " + size + ". Free: " + size + ".");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base / "new")));
}

}  // namespace
}  // namespace vel::ui::test
