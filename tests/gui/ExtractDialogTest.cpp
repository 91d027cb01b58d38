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

#include "UiSupport.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/main/FileListModel.h"
#include "gui/main/FileListView.h"
#include "gui/main/fm_Main.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

// Checks the free-space comparison, then follows the main window's extract command from the dialog
// to the files on disk. The window tests clear the settings, open the shared FAT image and queue
// the dialog's answers before they call acExtractToExecute, because that call runs the dialog and
// the extraction before it returns. MessageRecorder supplies the answers to questions and keeps
// their texts. The outcome is read from the destination folder and from the report lines of the
// progress window.
TEST(ExtractDialogTest, FreeSpaceCheckIsStrict) {
  EXPECT_FALSE(FitsInFreeSpace(10'000'000, 10'000'000));
  EXPECT_TRUE(FitsInFreeSpace(9'999'999, 10'000'000));
  EXPECT_FALSE(FitsInFreeSpace(1, 0));  // a failed query counts as no space
}

TEST(ExtractDialogTest, RelativeDestinationMadeAbsoluteBeforeTheCreateQuestion) {
  ClearSettings();
  vel::test::TempDir base;
  const QString previous = QDir::currentPath();
  // The relative "out" typed below is resolved against this process-wide working folder, so it is
  // saved first and put back at the end.
  QDir::setCurrent(QString::fromStdString(base.Path()));
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  // No comes first: it leaves the folder missing, so the second round is asked again. With Yes
  // first, "out" would exist and the question would not appear.
  for (bool create : {false, true}) {
    SCOPED_TRACE(create ? "Yes" : "No");
    MessageRecorder messages;
    messages.Answers = {create};
    AnswerDialog(*w.ExtractDialog(), "out");
    w.acExtractToExecute(true);
    ASSERT_GE(messages.Shown.size(), 1u);
    const QString absolute = QString::fromStdString(base / "out");
    // With a base of /tmp/x the text must name /tmp/x/out, not the "out" that was typed.
    EXPECT_EQ(messages.Shown[0].Text, "Folder " + absolute + " does not exist.\nDo you want to create it?");
    EXPECT_EQ(QFile::exists(absolute + "/README.TXT"), create);
  }
  EXPECT_EQ(w.ExtractForm()->ReportLines(), QStringList{"Done"});
  QDir::setCurrent(previous);
}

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
  // The test never sets this button itself; it only reads the choice after the run.
  EXPECT_TRUE(w.ExtractDialog()->findChild<QRadioButton*>("FilterSelected")->isChecked());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(target / "README.TXT")));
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
  // The selection is real, so a missing file at the end cannot be put down to an empty selection.
  w.List()->Selection()->select(w.ListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  MessageRecorder messages;
  ModalScript script({[&](QWidget* dialog) {
    dialog->findChild<QRadioButton*>("FilterSelected")->setChecked(true);
    dialog->findChild<QComboBox*>("ExtractTo")->setEditText(QString::fromStdString(target.Path()));
    dialog->findChild<QPushButton*>("OkBtn")->click();
  }});
  w.acExtractToExecute(true);
  // Proves that the dialog opened and the step ran. Without it the check below would also pass if
  // no extraction had been tried.
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target / "README.TXT")));
}

}  // namespace
}  // namespace vel::ui::test
