// Each window read through its accessibility tree, as a screen reader reads it:
// every control and picture has a name, every information label reads as its
// text, and check boxes in lists tell their state.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>

#include "UiSupport.h"
#include "fat/vel_DiskImageFAT.h"
#include "gui/capture/fm_BatchCapturing.h"
#include "gui/capture/fm_BatchProgress.h"
#include "gui/capture/fm_Capture.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_FileExtracting.h"
#include "gui/extract/fm_OpenWith.h"
#include "gui/extract/fm_OverwritePrompt.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_About.h"
#include "gui/main/fm_FileAssociation.h"
#include "gui/main/fm_InternalError.h"
#include "gui/main/fm_Main.h"
#include "gui/main/fm_OpenProgress.h"
#include "gui/properties/fm_CDImageForm.h"
#include "gui/properties/fm_FATImageForm.h"
#include "gui/properties/fm_FileProperties.h"
#include "iso/vel_DiskImageIso.h"

namespace vel::ui::test {
namespace {

QString Plain(const QLabel& label) {
  QString text = label.textFormat() == Qt::PlainText || !Qt::mightBeRichText(label.text())
                     ? label.text()
                     : QTextDocumentFragment::fromHtml(label.text()).toPlainText();
  // Zero-width spaces only mark where a long path may wrap.
  return text.remove('&').remove(QChar(0x200B)).simplified();
}

bool NeedsName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ProgressBar:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::SpinBox:
    case QAccessible::MenuBar:
    case QAccessible::StatusBar:
    case QAccessible::ScrollBar:
    case QAccessible::ToolBar:
    case QAccessible::Graphic: return true;
    default: return false;
  }
}

// Faults found below face: "object (role): what is wrong".
// filled: the window shows what it was filled with, so no label of it is empty.
void Walk(QAccessibleInterface* face, QStringList& faults, bool filled) {
  if (!face || face->state().invisible) return;
  const QAccessible::Role role = face->role();
  QObject* object = face->object();
  const QString name = face->text(QAccessible::Name).simplified();
  const QString id = QStringLiteral("%1 %2 (role %3)")
                         .arg(object ? object->metaObject()->className() : "?", object ? object->objectName() : "")
                         .arg(int(role));
  auto* widget = qobject_cast<QWidget*>(object);
  // What Tab reaches is heard by its name; so is a framed or filled panel, which
  // a screen reader announces as a group.
  const bool focusable = widget && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
  auto* frame = qobject_cast<QFrame*>(object);
  const bool panel = frame && frame->metaObject() == &QFrame::staticMetaObject &&
                     frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine &&
                     (frame->frameShape() != QFrame::NoFrame || frame->autoFillBackground());
  if ((NeedsName(role) || focusable || panel) && name.isEmpty()) faults << id + ": no name";
  // A shown label with nothing to read is heard as nothing.
  if (auto* label = qobject_cast<QLabel*>(object);
      filled && label && role == QAccessible::StaticText && name.isEmpty() && label->pixmap().isNull())
    faults << id + ": reads nothing";
  // Zero-width and other invisible characters are read out letter by letter.
  for (const QChar c : name)
    if (c == QChar(0x200B) || c == QChar(0x200C) || c == QChar(0x200D) || c == QChar(0x2060) || c == QChar(0xFEFF))
      faults << id + ": an invisible character in \"" + name + "\"";
  if (auto* label = qobject_cast<QLabel*>(object); label && role == QAccessible::StaticText) {
    const QString text = Plain(*label);
    if (!text.isEmpty() && !QString(name).remove(QLatin1Char('&')).contains(text))
      faults << id + ": reads \"" + name + "\" for \"" + text + "\"";
  }
  // Item views are named as a whole; their cells are their model's text.
  if (role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table) return;
  for (int i = 0; i < face->childCount(); ++i) Walk(face->child(i), faults, filled);
}

QStringList Faults(QWidget& window, bool filled = true) {
  window.show();
  QCoreApplication::processEvents();
  QStringList faults;
  Walk(QAccessible::queryAccessibleInterface(&window), faults, filled);
  window.hide();
  return faults;
}

class AccessibilityTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearSettings();
    TfmOpenProgress::SetFinishPause(0);
  }
  // Stands in for message boxes during the whole test, so none can wait for an answer.
  MessageRecorder m_messages;
};

TEST_F(AccessibilityTreeTest, MainWindowWithAnImage) {
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  EXPECT_EQ(Faults(w), QStringList());
  // The status bar's panels read as what they show.
  w.show();
  QCoreApplication::processEvents();
  auto* format = w.findChild<QLabel*>("StatusPanel0");
  ASSERT_NE(format, nullptr);
  // Without this check an empty panel with an empty name would pass the comparison below.
  EXPECT_FALSE(format->text().isEmpty());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(format)->text(QAccessible::Name), format->text());
}

TEST_F(AccessibilityTreeTest, PropertiesWindows) {
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  TInfoWindows& info = *w.InfoWindows();
  info.FatForm().Fill(*dynamic_cast<velDiskImageFAT*>(w.Image()));
  EXPECT_EQ(Faults(info.FatForm()), QStringList());
  velDiskImageFile* root = w.Image()->GetRoot();
  ASSERT_GT(root->Count(), 0);
  ASSERT_TRUE(info.FileProperties().Fill(w.Image(), root, false, {root->Items(0)->Name.str()}));
  EXPECT_EQ(Faults(info.FileProperties()), QStringList());

  w.OpenImage(QString::fromStdString(TestImages().Cd));
  info.CdForm().Fill(*dynamic_cast<velDiskImageIso*>(w.Image()));
  EXPECT_EQ(Faults(info.CdForm()), QStringList());
}

TEST_F(AccessibilityTreeTest, ProgressCaptureAndExtractWindows) {
  TfmOpenProgress loading;
  loading.Begin("/images/disk.img", DriveFloppy35, false);
  EXPECT_EQ(Faults(loading), QStringList());
  loading.Finish(false);
  TfmExtractForm extracting;
  TExtractDialog extract;
  TfmOverwritePrompt overwrite;
  // The prompt as an extraction shows it, with a long path.
  QTimer::singleShot(0, &overwrite, [&overwrite] {
    EXPECT_EQ(Faults(overwrite), QStringList());
    overwrite.findChild<QPushButton*>("NoBtn")->click();
  });
  overwrite.AskOverwrite("/tmp/" + std::string(80, 'f') + "/deeper/still/file.txt");
  TCaptureForm capture;
  TfmBatchCapturing batch;
  TfmBatchProgress batchPrompt;
  for (QWidget* window : std::initializer_list<QWidget*>{&extracting, &extract, &capture, &batch}) {
    SCOPED_TRACE(window->objectName().toStdString());
    EXPECT_EQ(Faults(*window), QStringList());
  }
  // Shown here before its fill: its labels are empty until a disk is asked for.
  EXPECT_EQ(Faults(batchPrompt, false), QStringList());
}

// The small windows: About, the internal error report, Open With, the waiting window.
TEST_F(AccessibilityTreeTest, SmallWindows) {
  TfmMain w;
  TAboutForm about(&w);
  TfmFileExtracting waiting;
  TfmOpenWith openWith(&w);
  TfmInternalError& internal = w.InfoWindows()->InternalError();
  for (QWidget* window : std::initializer_list<QWidget*>{&about, &waiting, &openWith, &internal}) {
    SCOPED_TRACE(window->metaObject()->className());
    // The report and Open With windows are filled when they open; their labels wait till then.
    EXPECT_EQ(Faults(*window, window != &internal && window != &openWith), QStringList());
  }
}

// The association list's check boxes are heard with their state.
TEST_F(AccessibilityTreeTest, AssociationsWindowExposesCheckStates) {
  TfmMain w;
  TfmFileAssociation& form = w.InfoWindows()->AssociationForm();
  EXPECT_EQ(Faults(form), QStringList());
  auto* list = form.findChild<QListWidget*>("ExtList");
  ASSERT_NE(list, nullptr);
  // Two known rows replace whatever the form listed, so the expected states depend on nothing but
  // this test.
  list->clear();
  for (const auto& [text, state] : {std::pair{".img", Qt::Checked}, std::pair{".iso", Qt::Unchecked}}) {
    // Giving the list as parent appends the item and hands it over, so the list deletes it.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
  }
  form.show();
  QCoreApplication::processEvents();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(face->tableInterface(), nullptr);
  for (int row = 0; row < 2; ++row) {
    QAccessibleInterface* cell = face->tableInterface()->cellAt(row, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->state().checkable) << row;
    // Row 0 is the ticked ".img" and row 1 the unticked ".iso"; bool() turns the one-bit field
    // into the type of the comparison.
    EXPECT_EQ(bool(cell->state().checked), row == 0) << row;
  }
  form.hide();
}

}  // namespace
}  // namespace vel::ui::test
