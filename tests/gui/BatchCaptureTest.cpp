// Batch capture: the set-up dialog's number rules, then a whole batch over a
// simulated floppy drive with a disk that is not ready, a refused target and
// the question that ends it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "UiSupport.h"
#include "gui/base/Settings.h"
#include "gui/capture/DriveMenus.h"
#include "gui/capture/fm_BatchCapturing.h"
#include "gui/capture/fm_BatchProgress.h"
#include "gui/capture/fm_Capture.h"
#include "gui/main/fm_Main.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

// Looks a widget up by object name, at any depth below the parent. A missing name is recorded as a
// non-fatal failure and null is returned, so a caller that uses the result at once crashes right
// after the message that names the widget.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* found = parent->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Sends real key events, so the field's input limit and its reaction to typing take part, which
// setText would bypass. The old text is emptied first; with an empty text no key follows the
// Backspace, and what the field then shows is its own answer to being emptied.
void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

TEST(BatchCapturingTest, StartingNumberFollowsTheDigits) {
  ClearSettings();
  TfmBatchCapturing setup;
  ASSERT_TRUE(setup.Prepare("/dev/fd0", "img"));
  auto* digits = Child<QComboBox>(&setup, "NumDigitsCmb");
  auto* first = Child<QLineEdit>(&setup, "edFirstIndex");
  auto* sample = Child<QLineEdit>(&setup, "SampleNameEd");
  EXPECT_EQ(sample->text(), "Image01.img");
  // The combo box is set by index, not by digit count: index 2 leaves room for 1234, index 0 means
  // two digits.
  digits->setCurrentIndex(2);
  Type(first, "1234");
  EXPECT_EQ(sample->text(), "Image1234.img");
  digits->setCurrentIndex(0);
  // The leading digits survive the cut: 1234 becomes 12, not 34.
  EXPECT_EQ(first->text(), "12") << "a shorter number of digits cuts the field";
  // An emptied field falls back to 0, which the sample name pads to the chosen two digits, giving
  // Image00.img.
  Type(first, "");
  EXPECT_EQ(first->text(), "0");
  EXPECT_EQ(sample->text(), "Image00.img");
  Type(first, "9876");
  EXPECT_EQ(first->text(), "98") << "typing stops at the number of digits";
  EXPECT_FALSE(setup.Prepare("/dev/sda", "")) << "a fixed drive has no batch";
}

class BatchCaptureTest : public ::testing::Test {
protected:
  void SetUp() override { ClearSettings(); }
  // The drive environment is global and outlives the test, while the machine behind it is a member
  // of the fixture. It is replaced here, before the members are destroyed.
  void TearDown() override { SetDriveEnvironment(NoDrives()); }
  SimulatedMachine machine;
  vel::test::TempDir dir;
};

TEST_F(BatchCaptureTest, CancelledSetUpStoresNothing) {
  machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", vel::test::ReadBytes(TestImages().Fat));
  SetDriveEnvironment(machine.Environment());
  TfmMain w;
  MessageRecorder messages;
  // Each step handles one turn of a modal dialog, in order. The script has to exist before the
  // menu click, which runs those dialogs.
  ModalScript script({
      [](QWidget* d) { Child<QPushButton>(d, "Button1")->click(); },  // Start without a folder
      [&](QWidget* d) {
        Child<QLineEdit>(d, "DirectoryEd")->setText("/media/fd0/images");
        Child<QPushButton>(d, "Button1")->click();  // a folder on the drive itself
      },
      [&](QWidget* d) {
        // The folder is a valid one this time, so the settings stay unwritten because of Cancel
        // and not because of a refused folder.
        Child<QLineEdit>(d, "DirectoryEd")->setText(QString::fromStdString(dir.Path()));
        Child<QPushButton>(d, "Button2")->click();
      },
  });
  w.DriveCommands()->BatchCaptureMenuClick("/dev/fd0");
  EXPECT_EQ(
      messages.Texts(),
      "Batch Capture: Please specify a destination folder. | Batch Capture: Cannot write the image to this "
      "drive.\nPlease choose a different target drive\n\n/media/fd0/images is on /dev/fd0, mounted on /media/fd0/");
  EXPECT_EQ(ReadSettingString("Batch", "LastFolder", "unset"), "unset");
  // The default is -1 because 0 is a value a started batch really stores.
  EXPECT_EQ(ReadSettingInteger("Batch", "DigitsNumber", -1), -1);
}

TEST_F(BatchCaptureTest, DisksAreNumberedAndTheNumberWaitsForAReadyDisk) {
  auto& drive = machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", vel::test::ReadBytes(TestImages().Fat));
  // Both disks of the batch are this one medium, so both captures report the same two sectors.
  drive.Medium->UnreadableSectors = {2700, 2701};
  SetDriveEnvironment(machine.Environment());
  TfmMain w;
  MessageRecorder messages;
  // The two answers go to the two interrupt questions; the refused target's message, shown before
  // them, uses none.
  messages.Answers = {false, true};  // "interrupt?": No, then Yes
  const QString folder = QString::fromStdString(dir.Path() + "/batch");
  QStringList seen;  // caption | target | red label of every prompt shown
  // A hidden label is recorded as empty text, so wording left over in it from an earlier prompt
  // cannot pass for something the user sees.
  auto prompt = [&](QWidget* d) {
    auto* red = Child<QLabel>(d, "Label2");
    auto* last = Child<QLabel>(d, "LastResult");
    seen << d->windowTitle() + " | " + Child<QLineEdit>(d, "Edit1")->text() + " | " +
                (red->isHidden() ? QString() : red->text()) + " | " + (last->isHidden() ? QString() : last->text());
  };
  ModalScript script({
      [&](QWidget* d) {  // set-up: 2 digits from 99
        Child<QLineEdit>(d, "DirectoryEd")->setText(folder);
        Child<QComboBox>(d, "NumDigitsCmb")->setCurrentIndex(0);
        // Starting at 99 makes the next disk cross the width: two digits is a minimum for the
        // numbering, so 100 follows in full.
        Type(Child<QLineEdit>(d, "edFirstIndex"), "99");
        EXPECT_EQ(Child<QLineEdit>(d, "SampleNameEd")->text(), "Image99.img");
        Child<QPushButton>(d, "Button1")->click();
      },
      [&](QWidget* d) {
        prompt(d);
        Child<QPushButton>(d, "Button2")->click();
      },
      [&](QWidget* d) {  // the disk is taken out
        prompt(d);
        // Set before the click, so that the capture's open fails. The next prompt must keep number
        // 100 and its target.
        drive.OpenError = ENOMEDIUM;
        Child<QPushButton>(d, "Button2")->click();
      },
      [&](QWidget* d) {  // the disk is back; a target on the drive itself is refused
        prompt(d);
        drive.OpenError = 0;
        Child<QLineEdit>(d, "Edit1")->setText("/media/fd0/Image100.img");
        Child<QPushButton>(d, "Button2")->click();
      },
      [&](QWidget* d) {
        prompt(d);
        // The prompt came back with the refused path still in the field, so a usable one has to be
        // entered again.
        Child<QLineEdit>(d, "Edit1")->setText(folder + "/Image100.img");
        Child<QPushButton>(d, "Button2")->click();
      },
      [&](QWidget* d) {
        prompt(d);
        Child<QPushButton>(d, "Button3")->click();  // No: the prompt stays
      },
      [&](QWidget* d) { Child<QPushButton>(d, "Button3")->click(); },  // Yes: the batch ends
  });
  w.DriveCommands()->BatchCaptureMenuClick("/dev/fd0");
  // The checks inside the steps count only if every step ran.
  EXPECT_EQ(script.Left(), 0u);

  const QString red = "Drive /dev/fd0 is not ready";
  const QString first = " | Image99.img was captured with 2 unreadable sectors (stored as zeros).";
  const QString second = " | Image100.img was captured with 2 unreadable sectors (stored as zeros).";
  // Five rows for six prompt steps: the last step clicks without recording. The fourth row still
  // has the red label although the disk is back, and the fifth, after a capture that worked, has
  // not.
  EXPECT_EQ(seen, (QStringList{
                      "Batch Capture (disk #99) | " + folder + "/Image99.img |  | ",
                      "Batch Capture (disk #100) | " + folder + "/Image100.img | " + first,
                      "Batch Capture (disk #100) | " + folder + "/Image100.img | " + red + first,
                      "Batch Capture (disk #100) | /media/fd0/Image100.img | " + red + first,
                      "Batch Capture (disk #101) | " + folder + "/Image101.img | " + second,
                  }));
  EXPECT_EQ(messages.Texts(),
            "Capturing error: Cannot write the image to this drive.\nPlease choose a different target drive\n\n"
            "/media/fd0/Image100.img is on /dev/fd0, mounted on /media/fd0/ | "
            "Batch Capture: Are you sure you want to interrupt Batch Capture? | "
            "Batch Capture: Are you sure you want to interrupt Batch Capture?");
  // The medium keeps its real bytes in the bad sectors, while the images hold zeros there: 1024
  // bytes from offset 1382400.
  std::vector<std::uint8_t> expected = drive.Medium->Bytes;
  std::fill_n(expected.begin() + 2700 * 512, 2 * 512, 0);
  for (const char* name : {"Image99.img", "Image100.img"})
    EXPECT_EQ(vel::test::ReadBytes(folder.toStdString() + "/" + name), expected) << name;
  // Disk 101 was prompted for but not captured, so no file may exist.
  EXPECT_FALSE(QFile::exists(folder + "/Image101.img"));
  EXPECT_EQ(ReadSettingString("Batch", "LastFolder", {}), folder);
  EXPECT_EQ(ReadSettingString("Batch", "BaseName", {}), "Image");
  // The stored value is the combo box index, 0, not the digit count 2.
  EXPECT_EQ(ReadSettingInteger("Batch", "DigitsNumber", -1), 0);
}

// With "Save the map" a disk whose capture is stopped keeps its image and map,
// and the next prompt says so by name.
TEST_F(BatchCaptureTest, AStoppedDiskWithTheMapSaysItsImageAndMapWereKept) {
  auto& drive = machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", vel::test::ReadBytes(TestImages().Fat));
  // At 1 ms a sector the 2880 sectors take nearly three seconds, so a Cancel after 300 ms falls
  // well inside the capture.
  for (std::int64_t s = 0; s < 2880; ++s) drive.Medium->SlowSectors.insert(s);
  drive.Medium->SlowDelay = std::chrono::milliseconds(1);
  WriteSettingBool(key::SaveCaptureMap, true);
  SetDriveEnvironment(machine.Environment());
  TfmMain w;
  TCaptureForm* form = w.DriveCommands()->CaptureForm();
  MessageRecorder messages;  // Yes to stopping the capture and to ending the batch
  const QString folder = QString::fromStdString(dir.Path());
  QString last;
  ModalScript script({
      [&](QWidget* d) {
        Child<QLineEdit>(d, "DirectoryEd")->setText(folder);
        Child<QPushButton>(d, "Button1")->click();
      },
      [&](QWidget* d) {
        // The timer is armed before the click that starts the capture, and fires while the capture
        // runs. With the form as its context it cannot fire once the form is gone.
        QTimer::singleShot(300, form, [form] { form->findChild<QPushButton*>("CancelBtn")->click(); });
        Child<QPushButton>(d, "Button2")->click();
      },
      [&](QWidget* d) {
        // The text is copied out here, while the prompt is at hand, and compared after the batch
        // has ended.
        last = Child<QLabel>(d, "LastResult")->text();
        Child<QPushButton>(d, "Button3")->click();
      },
  });
  w.DriveCommands()->BatchCaptureMenuClick("/dev/fd0");
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(last, "The capture of Image01.img was stopped; it and its map Image01.img.map were kept.");
  EXPECT_TRUE(QFile::exists(folder + "/Image01.img"));
  EXPECT_TRUE(QFile::exists(folder + "/Image01.img.map"));
}

}  // namespace
}  // namespace vel::ui::test
