// The extraction progress window bound to the extraction of an image opened in
// the main window: the report, the bar, "Done" and "Done with errors", Cancel.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "UiSupport.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/main/fm_Main.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

class ExtractFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearSettings();
    w.OpenImage(QString::fromStdString(TestImages().Fat));
    ASSERT_NE(w.Image(), nullptr);
  }
  TfmMain w;
  vel::test::TempDir target;
};

TEST_F(ExtractFormTest, WholeImageEndsWithDoneAndCloses) {
  TfmExtractForm* form = w.ExtractForm();
  int shownAt = -1;
  w.Image()->OnExtractNotify = [&, bound = w.Image()->OnExtractNotify](velDiskImage& image, ExtractNotifyKind kind,
                                                                       const std::string& path, std::uint32_t value,
                                                                       bool& abort) {
    if (shownAt < 0 && form->isVisible() && !w.isEnabled()) shownAt = int(kind);
    bound(image, kind, path, value, abort);
  };
  ASSERT_TRUE(w.Image()->ExtractAll(target.Path(), PreserveDates));
  EXPECT_GE(shownAt, 0) << "the window shows and the main window is disabled while extracting";
  EXPECT_EQ(form->ReportLines(), QStringList{"Done"});
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(w.isEnabled());
  EXPECT_EQ(form->findChild<QProgressBar*>("ProgressBar")->value(), 100);
  EXPECT_EQ(vel::test::ReadBytes(target / "Long Folder Name/Sub Folder Two/deep file.txt").empty(), false);
}

TEST_F(ExtractFormTest, ErrorsAreReportedAndTheWindowStaysWithClose) {
  // A file where the image has a folder: the folder cannot be made.
  vel::test::WriteText(target / "beta", "in the way");
  MessageRecorder messages;
  w.Image()->ExtractAll(target.Path(), PreserveDates);
  TfmExtractForm* form = w.ExtractForm();
  const QStringList lines = form->ReportLines();
  // The line names the folder it was to go into and the system's reason.
  const QString expected =
      QStringLiteral("Error creating folder beta in %1: ").arg(QString::fromStdString(target.Path()));
  EXPECT_EQ(lines.filter(expected).size(), 1) << lines.join(" | ").toStdString();
  EXPECT_EQ(lines.back(), "Done with errors");
  // The caption says how it ended, not the last file.
  EXPECT_EQ(form->findChild<QLabel*>("ExtractCaption")->text(), "Done with errors");
  EXPECT_TRUE(form->isVisible());
  auto* button = form->findChild<QPushButton*>("CancelBtn");
  EXPECT_EQ(button->text(), "Close");
  EXPECT_TRUE(messages.Shown.empty());
  button->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(w.isEnabled());
}

TEST_F(ExtractFormTest, CancelAsksAndStopsOnYes) {
  TfmExtractForm* form = w.ExtractForm();
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    MessageRecorder messages;
    messages.Answers = {answer};
    vel::test::TempDir into;
    bool asked = false;
    w.Image()->OnExtractNotify = [&, bound = w.Image()->OnExtractNotify](velDiskImage& image, ExtractNotifyKind kind,
                                                                         const std::string& path, std::uint32_t value,
                                                                         bool& abort) {
      if (!asked && kind == ExtractNotifyKind::FileBegins) {
        asked = true;
        form->CancelBtnClick();
      }
      bound(image, kind, path, value, abort);
    };
    w.Image()->ExtractAll(into.Path(), 0);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Are you sure you want to cancel extracting?");
    EXPECT_EQ(form->Cancelled(), answer);
    EXPECT_EQ(form->ReportLines(), QStringList{"Done"});
    // Yes stops the extraction at its next event; No lets it run to the end.
    EXPECT_EQ(QFile::exists(QString::fromStdString(into / "Long Folder Name/Sub Folder Two/deep file.txt")), !answer);
    w.Image()->OnExtractNotify = {};
    w.OpenImage(QString::fromStdString(TestImages().Fat));  // the handlers bound afresh
  }
}

// Closing the main window (its title bar) while an extraction runs asks as the
// progress window's Cancel does: No lets the extraction finish and the window
// stays; Yes stops it, and the window closes once the extraction has unwound.
TEST_F(ExtractFormTest, ClosingTheMainWindowWhileExtractingAsks) {
  w.show();
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    MessageRecorder messages;
    messages.Answers = {answer};
    vel::test::TempDir into;
    bool closed = false;
    w.Image()->OnExtractNotify = [&, bound = w.Image()->OnExtractNotify](velDiskImage& image, ExtractNotifyKind kind,
                                                                         const std::string& path, std::uint32_t value,
                                                                         bool& abort) {
      if (!closed && kind == ExtractNotifyKind::FileBegins) {
        closed = true;
        w.close();
        EXPECT_NE(w.Image(), nullptr) << "the image stays while the extraction uses it";
      }
      bound(image, kind, path, value, abort);
    };
    w.Image()->ExtractAll(into.Path(), 0);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Are you sure you want to cancel extracting?");
    EXPECT_EQ(QFile::exists(QString::fromStdString(into / "Long Folder Name/Sub Folder Two/deep file.txt")), !answer);
    WaitFor([&] { return !w.isVisible(); }, answer ? 3000 : 300);
    EXPECT_EQ(w.isVisible(), !answer);
    if (!answer) {
      w.Image()->OnExtractNotify = {};
      w.OpenImage(QString::fromStdString(TestImages().Fat));  // the handlers bound afresh
    }
  }
}

}  // namespace
}  // namespace vel::ui::test

namespace vel::ui::test {
namespace {

// A long file name is shortened in the middle to 300 pixels; the window keeps its
// width, and buttons cut off for a drop cannot be bypassed by closing it.
TEST(ExtractFormCaption, LongNamesShortenedAndHiddenButtonsHold) {
  TfmExtractForm form;
  form.HandleExtractBegin(10);
  const QString name = QString(120, 'n') + ".txt";
  form.HandleExtractNotify(ExtractNotifyKind::FileBegins, "folder\\" + name.toStdString(), 0);
  auto* caption = form.findChild<QLabel*>("ExtractCaption");
  EXPECT_TRUE(caption->text().startsWith("Extracting n")) << caption->text().toStdString();
  EXPECT_TRUE(caption->text().endsWith("n.txt"));
  EXPECT_TRUE(caption->text().contains(QChar(0x2026)));
  EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), 300);

  form.HideButtons(true);
  EXPECT_TRUE(form.findChild<QPushButton*>("CancelBtn")->isHidden());
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Cancelled());
  form.HideButtons(false);
  form.HandleExtractEnd();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace vel::ui::test
