// The overwrite prompt: its five answers, the refused Esc and title bar, and the
// prompt asked by an extraction of an image opened in the main window.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "UiSupport.h"
#include "common/DateTime.h"
#include "common/Formatting.h"
#include "gui/base/DateText.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_OverwritePrompt.h"
#include "gui/main/fm_Main.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

// Presses the named button of the prompt once it is on screen.
void PressWhenShown(TfmOverwritePrompt& prompt, const char* button) {
  QTimer::singleShot(0, &prompt, [&prompt, button] {
    if (!prompt.isVisible()) return PressWhenShown(prompt, button);
    prompt.findChild<QPushButton*>(button)->click();
  });
}

TEST(OverwritePromptTest, EachButtonGivesItsAnswer) {
  const std::pair<const char*, OverwriteAnswer> rows[] = {{"YesBtn", OverwriteAnswer::Yes},
                                                          {"NoBtn", OverwriteAnswer::No},
                                                          {"YesToAllBtn", OverwriteAnswer::YesToAll},
                                                          {"NoToAllBtn", OverwriteAnswer::NoToAll},
                                                          {"CancelBtn", OverwriteAnswer::Cancel}};
  TfmOverwritePrompt prompt;
  for (const auto& [button, answer] : rows) {
    SCOPED_TRACE(button);
    PressWhenShown(prompt, button);
    EXPECT_EQ(prompt.AskOverwrite("/tmp/target/file.txt"), answer);
    EXPECT_FALSE(prompt.isVisible());
  }
}

TEST(OverwritePromptTest, OnlyTheButtonsDismissIt) {
  TfmOverwritePrompt prompt;
  QTimer::singleShot(0, &prompt, [&prompt] {
    QTest::keyClick(&prompt, Qt::Key_Escape);
    prompt.close();
    EXPECT_TRUE(prompt.isVisible());
    prompt.findChild<QPushButton*>("NoBtn")->click();
  });
  EXPECT_EQ(prompt.AskOverwrite("/tmp/a.txt"), OverwriteAnswer::No);
}

// The whole folder on its own line, never elided, and both files' size and date.
TEST(OverwritePromptTest, NamesTheFolderAndBothFiles) {
  vel::test::TempDir dir;
  const std::string deep = dir / (std::string(120, 'x') + "/y");
  vel::test::Run("mkdir -p " + vel::test::Quote(deep));
  vel::test::WriteText(deep + "/end.txt", std::string(1536, 'e'));
  velDiskImageFile entry;
  entry.Size = 2048;
  entry.SetModified(EncodeDateTime({2020, 2, 29, 12, 30, 0, 0}).value());
  QString text = TfmOverwritePrompt::MessageFor(QString::fromStdString(deep + "/end.txt"), &entry);
  text.remove(QChar(0x200B));
  const QStringList lines = text.split('\n');
  ASSERT_GE(lines.size(), 6) << text.toStdString();
  EXPECT_EQ(lines[0], "end.txt already exists.");
  EXPECT_EQ(lines[1], QString::fromStdString(deep));
  EXPECT_TRUE(lines[3].startsWith("Existing file: 1.5 KB (1 536 bytes), ")) << lines[3].toStdString();
  EXPECT_EQ(lines[4],
            "Replace with: " + QString::fromStdString(FormatSize(2048, true)) + ", " + ListDateTime(entry.Modified()));
  EXPECT_TRUE(text.endsWith("\n\nDo you want to replace it?"));
}

// An extraction of an image opened in the main window asks the prompt: No keeps
// the file, Yes replaces it.
TEST(OverwritePromptTest, BoundToTheImagesExtraction) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  vel::test::TempDir target;
  const std::string existing = target / "README.TXT";
  for (const auto& [button, replaced] : {std::pair{"NoBtn", false}, std::pair{"YesBtn", true}}) {
    SCOPED_TRACE(button);
    vel::test::WriteText(existing, "kept");
    PressWhenShown(*w.OverwritePrompt(), button);
    velDiskImageFile* entry = w.Image()->GetRoot()->FindChild(u"README.TXT");
    ASSERT_NE(entry, nullptr);
    OverwriteAnswer answer = OverwriteAnswer::None;
    w.Image()->ExtractEntry(entry, target.Path(), answer, 0, w.Image()->GetRoot());
    EXPECT_EQ(vel::test::ReadBytes(existing).size(), replaced ? 21u : 4u);
  }
}

}  // namespace
}  // namespace vel::ui::test

namespace vel::ui::test {
namespace {

// A standing answer given for a file inside a subfolder holds for the files met
// later in its sibling folders and at the top; skipped files still move the bar.
TEST(OverwritePromptTest, ToAllAnswersReachSiblingsAndTheBarAdvances) {
  ClearSettings();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  const char* existing[] = {"Long Folder Name/a.txt", "Long Folder Name/Sub Folder Two/deep file.txt", "zeta.bin",
                            "README.TXT"};
  for (const auto& [button, replaced] : {std::pair{"YesToAllBtn", true}, std::pair{"NoToAllBtn", false}}) {
    SCOPED_TRACE(button);
    vel::test::TempDir target;
    vel::test::Run("mkdir -p " + vel::test::Quote(target / "Long Folder Name/Sub Folder Two"));
    for (const char* file : existing) vel::test::WriteText(target / file, "old");
    int prompts = 0;
    QTimer watcher;  // answers every prompt while the extraction runs
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!w.OverwritePrompt()->isVisible()) return;
      ++prompts;
      w.OverwritePrompt()->findChild<QPushButton*>(button)->click();
    });
    watcher.start();
    velDiskImageFile* folder = w.Image()->GetRoot()->FindEntry(u"Long Folder Name");
    ASSERT_NE(folder, nullptr);
    // The subfolder first, then the top: the answer is given inside "Long Folder Name".
    std::vector<std::u16string> names{u"Long Folder Name", u"zeta.bin", u"README.TXT"};
    w.Image()->ExtractNames(names, target.Path(), true, w.Image()->GetRoot(), 0);
    EXPECT_EQ(prompts, 1);
    for (const char* file : existing) EXPECT_EQ(vel::test::ReadBytes(target / file).size() != 3, replaced) << file;
    EXPECT_EQ(w.ExtractForm()->findChild<QProgressBar*>("ProgressBar")->value(), 100);
    EXPECT_EQ(w.ExtractForm()->ReportLines().back(), "Done");
    // The outcome counts what No to All kept.
    EXPECT_TRUE(w.ExtractForm()->Outcome().endsWith(replaced ? "skipped: 0, failed: 0." : "skipped: 4, failed: 0."))
        << w.ExtractForm()->Outcome().toStdString();
  }
}

}  // namespace
}  // namespace vel::ui::test
