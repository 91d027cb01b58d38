// The file associations window in a temporary XDG home: the choose form keeps
// the ticked extensions, the edit form ticks Vellicor's own and applies changes;
// the first run's offer and LastRun through the program itself; and the
// Internal Error window's report.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

#include "UiSupport.h"
#include "common/ErrorDesc.h"
#include "gui/main/InfoWindows.h"
#include "gui/main/fm_FileAssociation.h"
#include "gui/main/fm_InternalError.h"
#include "gui/main/fm_Main.h"
#include "shell/Associations.h"
#include "shell/KeyFile.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

using vel::test::TempDir;

class AssociationFormTest : public ::testing::Test {
protected:
  AssociationFormTest() : assoc({home / "config", home / "data", {}}, "/usr/bin/vellicor"), form(assoc) {
    assoc.Notify = {};
  }
  // Sets the ticks once the window is up, then presses the button.
  void Answer(const std::vector<bool>& ticks, bool assign) {
    QTimer::singleShot(0, &form, [this, ticks, assign] {
      for (std::size_t i = 0; i < ticks.size() && int(i) < form.List()->count(); ++i)
        form.List()->item(int(i))->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
      (assign ? form.AssignButton() : form.CancelButton())->click();
    });
  }
  std::vector<bool> Ticks() const {
    std::vector<bool> t;
    for (int i = 0; i < form.List()->count(); ++i) t.push_back(form.List()->item(i)->checkState() == Qt::Checked);
    return t;
  }
  TempDir home;
  tqFileAssociations assoc;
  TfmFileAssociation form;
};

TEST_F(AssociationFormTest, ChooseFormKeepsTheTickedOnes) {
  std::vector<std::string> list = ImageExtensions();
  Answer({false, true, true}, true);
  EXPECT_TRUE(form.ChooseForm(list));
  EXPECT_EQ(list, (std::vector<std::string>{".img", ".iso"}));
  EXPECT_EQ(form.windowTitle(), "File Associations");
  // The third column describes the file type, as the shared MIME database has it.
  const QString cd = QMimeDatabase().mimeTypeForName("application/x-cd-image").comment();
  ASSERT_FALSE(cd.isEmpty());
  EXPECT_EQ(form.List()->item(2)->data(Qt::UserRole + 1).toString(), cd);

  list = ImageExtensions();
  Answer({false, false, false}, false);
  EXPECT_FALSE(form.ChooseForm(list));
  EXPECT_EQ(list, ImageExtensions());
}

TEST_F(AssociationFormTest, EditFormTicksOwnAndAppliesChanges) {
  WriteKeyFileValue(assoc.MimeAppsList(), "Default Applications", "application/x-raw-disk-image", "other.desktop;");
  assoc.Register({".iso", ".ima"});
  std::vector<bool> shown;
  QTimer::singleShot(0, &form, [&] {
    shown = Ticks();
    form.List()->item(2)->setCheckState(Qt::Unchecked);  // .iso
    form.AssignButton()->click();
  });
  EXPECT_TRUE(form.EditForm(ImageExtensions()));
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(assoc.IsRegistered(".iso"));  // unregistered alone
  EXPECT_TRUE(assoc.IsRegistered(".ima"));
  EXPECT_EQ(assoc.DefaultApplication(".img"), "other.desktop;");

  // Another program's desktop entry starting a different path is not ticked.
  tqFileAssociations elsewhere({home / "config", home / "data", {}}, "/opt/other/vellicor");
  EXPECT_FALSE(elsewhere.IsRegistered(".ima"));
}

// Each row draws its extension once, in its column after the icon: nothing of the
// item's own text may show between the check box and that column.
TEST_F(AssociationFormTest, RowsDrawTheExtensionOnlyInItsColumn) {
  int firstTextPixel = -1;
  QTimer::singleShot(0, &form, [&] {
    QListWidget* list = form.List();
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = QRect(0, 0, 300, 18);
    option.widget = list;
    // The same row painted with visible and with white text: they differ where text is.
    auto render = [&](const QColor& text) {
      QImage image(option.rect.size(), QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      QStyleOptionViewItem o = option;
      o.palette.setColor(QPalette::Text, text);
      list->itemDelegate()->paint(&painter, o, list->model()->index(0, 0));
      return image;
    };
    const QImage shown = render(Qt::black), hidden = render(Qt::white);
    for (int x = 0; x < shown.width() && firstTextPixel < 0; ++x)
      for (int y = 0; y < shown.height(); ++y)
        if (shown.pixel(x, y) != hidden.pixel(x, y)) {
          firstTextPixel = x;
          break;
        }
    form.CancelButton()->click();
  });
  form.EditForm(ImageExtensions());
  // Check box (22) and icon (24) come first, the extension 4 pixels into its column.
  EXPECT_GE(firstTextPixel, 22 + 4 + 24);
}

// Points the XDG homes at a folder for one test and back afterwards.
class XdgHome {
public:
  XdgHome() : m_config(qgetenv("XDG_CONFIG_HOME")), m_data(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home / "config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_home / "data"));
  }
  ~XdgHome() {
    qputenv("XDG_CONFIG_HOME", m_config);
    qputenv("XDG_DATA_HOME", m_data);
  }
  tqXdgPlaces Places() const { return {m_home / "config", m_home / "data", {}}; }

private:
  TempDir m_home;
  QByteArray m_config, m_data;
};

// The first run's offer with Assign pressed, then the program's LastRun, which
// must not need a display at all.
TEST(InstallerWordsTest, FirstRunAssignsAndLastRunGivesTheEarlierDefaultBack) {
  XdgHome home;
  tqFileAssociations assoc(home.Places(), "");
  WriteKeyFileValue(assoc.MimeAppsList(), "Default Applications", "application/x-cd-image", "burner.desktop;");
  {
    TInfoWindows windows(nullptr);
    windows.Associations().Notify = {};
    bool offered = false;
    QTimer::singleShot(0, [&] {
      TfmFileAssociation& form = windows.AssociationForm();
      offered = form.isVisible() && form.List()->count() == 3;
      form.AssignButton()->click();
    });
    OfferAssociations(windows);
    EXPECT_TRUE(offered);
  }
  EXPECT_EQ(assoc.DefaultApplication(".iso"), "vellicor.desktop;");
  EXPECT_EQ(assoc.Backup(".iso"), "burner.desktop;");
  EXPECT_EQ(assoc.DefaultApplication(".ima"), "vellicor.desktop;");

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  QProcess last;
  last.setProcessEnvironment(env);
  last.start(QString(VELLICOR_GUI_PROGRAM), {"LastRun"});
  ASSERT_TRUE(last.waitForFinished(30000));
  EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
  EXPECT_EQ(assoc.DefaultApplication(".iso"), "burner.desktop;");
  EXPECT_EQ(assoc.Backup(".iso"), std::nullopt);
  EXPECT_EQ(assoc.DefaultApplication(".ima"), std::nullopt);
}

TEST(InternalErrorTest, ReportBodyAndMailUrl) {
  ClearSettings();
  TfmInternalError dialog;
  dialog.DriveLines = [] { return std::string("Drive /dev/sr0, CD-ROM\r\n"); };
  QUrl opened;
  dialog.OpenUrl = [&](const QUrl& url) {
    opened = url;
    return true;
  };
  TErrorDesc d;
  d.SetError("The drive could not be read.", 1, 16, true);
  dialog.SetError(d);
  EXPECT_EQ(dialog.windowTitle(), "Internal Error");
  const QString body = dialog.ReportBody();
  EXPECT_TRUE(body.contains("\r\nError Number: 0110\r\nError Description: The drive could not be read.\r\n"));
  EXPECT_TRUE(body.contains("\r\nDrive /dev/sr0, CD-ROM\r\n-------------------[ do not delete ]"));
  EXPECT_TRUE(dialog.SendReport());
  EXPECT_EQ(opened.scheme(), "mailto");
  EXPECT_EQ(opened.path(), "support@vellicor.example");
  const QUrlQuery query(opened);
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
            "High Priority! Vellicor " VELLICOR_VERSION " bug report");
  EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), body);
}

// The window is 411 x 144 and everything in it fits, a two-line message included.
TEST(InternalErrorTest, WindowSizeHoldsItsContents) {
  TfmInternalError dialog;
  TErrorDesc d;
  d.SetError("The drive could not be read, and a second line of text follows it here.", 1, 16, true);
  dialog.SetError(d);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.size(), QSize(411, 144));
  for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    EXPECT_TRUE(dialog.rect().contains(child->geometry())) << child->objectName().toStdString();
    EXPECT_GE(child->height(), child->minimumSizeHint().height()) << child->objectName().toStdString();
  }
  dialog.hide();
}

TEST(InternalErrorTest, InternalFailuresOfTheMainWindowGetTheReportWindow) {
  ClearSettings();
  TfmMain w;
  TErrorDesc d;
  d.SetError("Inner failure.", 1, 16, true);
  QString shownText;
  QTimer::singleShot(0, [&] {
    TfmInternalError& dialog = w.InfoWindows()->InternalError();
    if (dialog.isVisible()) shownText = dialog.findChild<QLabel*>("lbMessage")->text();
    dialog.accept();
  });
  ShowErrorDesc(d);
  EXPECT_EQ(shownText, "Inner failure.");
  MessageRecorder recorder;  // standing in for message boxes, it hears of them instead
  ShowErrorDesc(d);
  ASSERT_EQ(recorder.Shown.size(), 1u);
  EXPECT_EQ(recorder.Shown[0].Title, "Internal Error");
}

}  // namespace
}  // namespace vel::ui::test
