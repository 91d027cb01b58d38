// The drive items of the Image menu and the capture and write commands behind
// them, over a machine of simulated drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "UiSupport.h"
#include "capture/RescueMap.h"
#include "drives/linux/UDisksBroker.h"
#include "gui/base/SaveDialog.h"
#include "gui/base/Settings.h"
#include "gui/capture/DriveMenus.h"
#include "gui/capture/fm_Capture.h"
#include "gui/capture/fm_ScaryMessageBox.h"
#include "gui/main/fm_Main.h"
#include "gui/properties/fm_FileProperties.h"
#include "image/FileFormats.h"
#include "image/vel_DiskImage.h"
#include "tests/drives/LoopDevice.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFloppyBytes = 2880 * 512;

std::vector<std::uint8_t> FatBytes() { return vel::test::ReadBytes(TestImages().Fat); }

class DriveCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override {
    SetDriveEnvironment(NoDrives());
    SetSaveDialogPresenter({});
    SetOpenDialogPresenter({});
  }
  void Install() { SetDriveEnvironment(machine.Environment()); }
  // The save dialog answers with the files given, in turn (empty: cancelled).
  void SaveDialogAnswers(std::vector<QString> files) {
    SetSaveDialogPresenter([this, files](QWidget*, const QString& title, const QString& filter, const QString& file) {
      saveDialogs << title + " | " + filter + " | " + file;
      return saveDialogs.size() <= int(files.size()) ? files[std::size_t(saveDialogs.size() - 1)] : QString();
    });
  }
  QString Out(const char* name) const { return QString::fromStdString(dir.Path() + "/" + name); }

  SimulatedMachine machine;
  vel::test::TempDir dir;
  QStringList saveDialogs;
};

// "-" for a separator, a sub-menu as its caption with its items in brackets.
QStringList Describe(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out << "-";
      continue;
    }
    QString text = a->text();
    if (QMenu* sub = a->menu()) {
      QStringList items;
      for (QAction* item : sub->actions()) items << item->text();
      text += "[" + items.join(",") + "]";
    }
    out << text;
  }
  return out;
}

// Stands in for udev: Send makes the descriptor readable, as a drive plugged
// in or pulled out would.
class SimulatedMonitor {
public:
  SimulatedMonitor() { EXPECT_EQ(::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK), 0); }
  ~SimulatedMonitor() {
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
  }
  void Send(const std::string& action, const std::string& name) {
    m_events.push_back({action, name});
    EXPECT_EQ(::write(m_pipe[1], "x", 1), 1);
  }
  std::function<std::unique_ptr<tqDriveMonitor>()> Factory() {
    return [this] { return std::make_unique<View>(*this); };
  }

private:
  struct View : tqDriveMonitor {
    explicit View(SimulatedMonitor& m) : monitor(m) {}
    int Descriptor() const override { return monitor.m_pipe[0]; }
    std::vector<tqDriveEvent> ReadEvents() override {
      char bytes[64];
      while (::read(monitor.m_pipe[0], bytes, sizeof bytes) > 0) {
      }
      return std::exchange(monitor.m_events, {});
    }
    SimulatedMonitor& monitor;
  };
  int m_pipe[2] = {-1, -1};
  std::vector<tqDriveEvent> m_events;
};

TEST_F(DriveCommandsTest, MenusListTheGroupsInDriveOrderWithExtractAndPropertiesLast) {
  machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", FatBytes());
  machine.Add("/dev/sda", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(64 * 512));
  machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(64 * 512));
  machine.Add("/dev/sr0", TDriveType::CdRom, "CD-ROM", std::vector<std::uint8_t>(64 * 2048));
  Install();
  TfmMain w;
  QMenu* image = w.findChild<QMenu*>("mnImage");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Describe(image),
            (QStringList{"-", "Capture &Floppy[/dev/fd0]", "Capture &Hard Disk[/dev/sda,/dev/sdb]",
                         "Capture &CD-ROM[/dev/sr0]", "Batch Capture[/dev/fd0,/dev/sr0]",
                         "Write Image File &to[/dev/fd0,/dev/sda,/dev/sdb]", "-", "Write to &Floppy[/dev/fd0]",
                         "Write to &Hard Disk[/dev/sda,/dev/sdb]", "-", "Extract To...", "Image Properties..."}));
  for (QAction* a : image->actions())
    if (a->menu()) {
      EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
  EXPECT_NE(w.findChild<QAction*>("mmWriteFloppy"), nullptr);
  EXPECT_NE(w.findChild<QAction*>("mmWriteHardDisk"), nullptr);
  EXPECT_EQ(w.findChild<QAction*>("mmWriteRemovable"), nullptr);
  EXPECT_TRUE(w.findChild<QLabel*>("ErrorMsgLabel")->text().contains("Image > Capture"));

  // No image: the write items are off, batch capture is on; a floppy image turns on its own write item.
  EXPECT_FALSE(w.findChild<QAction*>("mmWriteFloppy")->isEnabled());
  EXPECT_TRUE(w.findChild<QAction*>("mmBatchCapture")->isEnabled());
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  EXPECT_TRUE(w.findChild<QAction*>("mmWriteFloppy")->isEnabled());
  EXPECT_FALSE(w.findChild<QAction*>("mmWriteHardDisk")->isEnabled());
}

// The disk holding / (any drive in use) stays in the write menus, off, with the
// reason in its tool tip; Batch Capture is off while no drive can be batch captured.
TEST_F(DriveCommandsTest, ADriveInUseIsNoWriteTargetAndBatchNeedsADrive) {
  machine.Add("/dev/sda", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(64 * 512));
  machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(64 * 512));
  machine.InUse["/dev/sda"] = "holds the file system mounted on /";
  Install();
  for (const bool withImage : {false, true}) {
    SCOPED_TRACE(withImage ? "an image open" : "no image");
    TfmMain w;
    if (withImage) w.OpenImage(QString::fromStdString(TestImages().Fat));
    for (const char* name : {"mmWriteHardDisk", "mmWriteImageFile"}) {
      QAction* item = w.findChild<QAction*>(name);
      ASSERT_NE(item, nullptr);
      const QList<QAction*> devices = item->menu()->actions();
      ASSERT_EQ(devices.size(), 2);
      EXPECT_FALSE(devices[0]->isEnabled()) << name;
      EXPECT_EQ(devices[0]->toolTip(), "Not a write target: /dev/sda holds the file system mounted on /");
      EXPECT_TRUE(devices[1]->isEnabled()) << name;
    }
    EXPECT_FALSE(w.findChild<QAction*>("mmBatchCapture")->isEnabled());
  }
  machine.Add("/dev/sdc", TDriveType::Removable, "Removable", std::vector<std::uint8_t>(64 * 512));
  TfmMain w;
  EXPECT_TRUE(w.findChild<QAction*>("mmBatchCapture")->isEnabled());
}

TEST_F(DriveCommandsTest, CaptureWithThreeBadSectorsLogsThemAndOpensTheImage) {
  auto& drive = machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", FatBytes());
  drive.Medium->UnreadableSectors = {2000, 2100, 2500};
  Install();
  TfmMain w;
  MessageRecorder messages;
  SaveDialogAnswers({Out("out.img")});
  w.CaptureDriveToFile("/dev/sdb", {}, false);

  EXPECT_EQ(saveDialogs, QStringList{"Write 3.5\" Floppy disk image to file | Generic Disk Image (IMG) (*.img);;All "
                                     "files (*) | "});
  TCaptureForm* form = w.DriveCommands()->CaptureForm();
  EXPECT_EQ(form->LogLines(), (QStringList{"Sector 2000 - error.", "Sector 2100 - error.", "Sector 2500 - error."}));
  EXPECT_TRUE(form->ShowDetails());
  EXPECT_EQ(form->findChild<QPushButton*>("DetailsBtn")->text(), "Details <<");
  EXPECT_EQ(form->findChild<QLabel*>("DialogCaption")->text(),
            "Capturing an image of drive /dev/sdb to the file out.img");
  EXPECT_EQ(messages.Texts(), "Vellicor: Capturing complete.\n3 errors encountered.");
  EXPECT_EQ(messages.Shown.front().Icon, QMessageBox::Information);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(w.isEnabled());
  // The image keeps zeros where the sectors could not be read, and is opened.
  std::vector<std::uint8_t> expected = drive.Medium->Bytes;
  for (std::int64_t s : {2000, 2100, 2500}) std::fill_n(expected.begin() + s * 512, 512, 0);
  EXPECT_EQ(vel::test::ReadBytes(Out("out.img").toStdString()), expected);
  ASSERT_NE(w.Image(), nullptr);
  EXPECT_EQ(w.OpenFileName(), Out("out.img"));
  EXPECT_EQ(w.OutcomeText(), "Captured /dev/sdb to out.img: 1.40 MB, 3 bad sectors.");
}

TEST_F(DriveCommandsTest, RefusedTargetsBringTheSaveDialogBack) {
  struct Case {
    const char* name;
    QString commandLineFile;  // the file given on the command line
    std::uint64_t freeBytes;
    QString message;  // shown before the dialog comes back; empty: none
  };
  const Case cases[] = {
      {"same drive", "/media/sdb/copy.img", kFloppyBytes,
       "Capturing error: Cannot write the image to this drive.\nPlease choose a different target drive\n\n"
       "cannot write the image to the device being captured: /media/sdb/copy.img is on /dev/sdb, mounted on "
       "/media/sdb/"},
      {"one byte too few", "first.img", kFloppyBytes - 1,
       "Vellicor: The destination drive you specified does not contain enough free space to save the image."},
      {"just enough", "first.img", kFloppyBytes, ""},
  };
  machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", FatBytes());
  Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveDialogs.clear();
    machine.FreeBytes = c.freeBytes;
    TfmMain w;
    MessageRecorder messages;
    const QString given = c.commandLineFile.startsWith('/') ? c.commandLineFile : Out("first.img");
    SetSaveDialogPresenter([&](QWidget*, const QString&, const QString&, const QString& file) {
      saveDialogs << file;
      machine.FreeBytes = kFloppyBytes;
      return Out("chosen.img");
    });
    w.CaptureDriveToFile("/dev/sdb", given, true);
    EXPECT_EQ(messages.Texts(), c.message);  // a command-line capture shows no outcome
    const QString expected = c.message.isEmpty() ? given : Out("chosen.img");
    EXPECT_EQ(saveDialogs, c.message.isEmpty() ? QStringList{} : QStringList{given});
    EXPECT_EQ(vel::test::ReadBytes(expected.toStdString()), FatBytes());
    EXPECT_EQ(w.OpenFileName(), expected);
  }
}

// Answers the questions of a write to a fixed disk in turn: the in-use window and
// the erase question, which names the drive and its size. The hard-disk warning
// repeated the in-use window's text and is no longer asked of a fixed disk.
TEST_F(DriveCommandsTest, WritingToAFixedDiskAsksTwice) {
  struct Case {
    const char* name;
    bool proceed, erase;
    int questionsAfterWarning;
    bool written;
  };
  const Case cases[] = {
      {"all confirmed", true, true, 1, true},
      {"warning cancelled", false, true, 0, false},
      {"erase declined", true, false, 1, false},
  };
  auto& drive = machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(4096 * 512, 0xEE));
  Install();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(drive.Medium->Bytes.begin(), drive.Medium->Bytes.end(), 0xEE);
    drive.Medium->Requests.clear();
    MessageRecorder messages;
    messages.Answers = {c.erase};
    QString warning;
    ModalScript script({[&](QWidget* modal) {
      auto* box = qobject_cast<TfmScaryMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      warning = box->findChild<QLabel*>("Label2")->text() + " | " + box->findChild<QLabel*>("Label1")->text();
      box->findChild<QPushButton*>(c.proceed ? "Button1" : "Button2")->click();
    }});
    w.DriveCommands()->WriteMenuClick("/dev/sdb");
    EXPECT_EQ(
        warning,
        "Warning: Drive /dev/sdb may be in use by other processes | Please ensure that this drive is not in use by "
        "other applications.\nWriting an image to a disk that is used by other processes\nor by the operating "
        "system may lead to unpredictable results.");
    QStringList asked;
    for (const MessageRequest& m : messages.Shown) asked << m.Title;
    QStringList expected = QStringList{"Writing to Disk"}.mid(0, c.questionsAfterWarning);
    if (c.written) expected << "Vellicor";  // the outcome
    EXPECT_EQ(asked, expected);
    if (c.questionsAfterWarning > 0) {
      EXPECT_EQ(messages.Shown[0].Text,
                "/dev/sdb (Hard Disk, 2 MB)\n\nThis operation will erase all data, contained on the target disk. "
                "Continue?");
      EXPECT_EQ(messages.Shown[0].Default, QMessageBox::No);
    }
    const bool anyWrite = std::any_of(drive.Medium->Requests.begin(), drive.Medium->Requests.end(),
                                      [](const auto& r) { return r.Write; });
    EXPECT_EQ(anyWrite, c.written);
    if (!c.written) continue;
    EXPECT_EQ(messages.Shown.back().Text,
              "Writing completed successfully.\nVerified: the drive reads back the same as the image.");
    EXPECT_EQ(w.OutcomeText(), "Wrote " + QFileInfo(QString::fromStdString(TestImages().Fat)).fileName() +
                                   " (1.40 MB) to /dev/sdb, verified.");
    // The whole drive is written: the image, then zeros.
    std::vector<std::uint8_t> expectedBytes = FatBytes();
    expectedBytes.resize(drive.Medium->Bytes.size(), 0);
    EXPECT_EQ(drive.Medium->Bytes, expectedBytes);
  }
}

// A compressed image cannot be opened, so it is written from its own item with
// no image open; the erase question's check box turns the read-back off, and
// the choice is kept for the next write.
TEST_F(DriveCommandsTest, ACompressedImageFileIsWrittenWithTheVerifyChoiceKept) {
  auto& drive =
      machine.Add("/dev/sdc", TDriveType::Removable, "Removable", std::vector<std::uint8_t>(4096 * 512, 0xEE));
  Install();
  const std::string packed = dir.Path() + "/floppy.img.zst";
  ASSERT_TRUE(
      vel::test::Run("(zstd -q -c " + vel::test::Quote(TestImages().Fat) + " > " + vel::test::Quote(packed) + ")"));
  QStringList filters;
  SetOpenDialogPresenter([&](QWidget*, const QString&, const QStringList& offered, const QString&) {
    filters = offered;
    return QString::fromStdString(packed);
  });
  TfmMain w;
  ASSERT_EQ(w.Image(), nullptr);
  QAction* item = w.findChild<QAction*>("mmWriteImageFile");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  std::vector<MessageRequest> shown;
  std::vector<QString> titles;
  const auto run = [&](bool verify) {
    shown.clear();
    SetMessagePresenter([&](QWidget*, const MessageRequest& request) {
      shown.push_back(request);
      if (request.Checked) {
        EXPECT_EQ(request.CheckBox, "Verify the drive after writing (read it back and compare)");
        *request.Checked = verify;
      }
      return true;
    });
    std::fill(drive.Medium->Bytes.begin(), drive.Medium->Bytes.end(), 0xEE);
    item->menu()->actions().front()->trigger();
    SetMessagePresenter({});
    titles.push_back(w.DriveCommands()->CaptureForm()->windowTitle());
  };
  std::vector<std::uint8_t> expected = FatBytes();
  expected.resize(drive.Medium->Bytes.size(), 0);

  run(false);
  EXPECT_TRUE(filters.join(";").contains("*.img.zst")) << filters.join(";").toStdString();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().Text, "Writing completed successfully.");
  EXPECT_EQ(drive.Medium->Bytes, expected);

  // The next write's check box starts unchecked; checked again, the drive is read back.
  SetMessagePresenter([&](QWidget*, const MessageRequest& request) {
    if (request.Checked) {
      EXPECT_FALSE(*request.Checked);
    }
    return false;
  });
  item->menu()->actions().front()->trigger();
  run(true);
  EXPECT_EQ(shown.back().Text,
            "Writing completed successfully.\nVerified: the drive reads back the same as the image.");
  EXPECT_EQ(titles, (std::vector<QString>{"Writing...", "Verifying..."}));
  EXPECT_EQ(drive.Medium->Bytes, expected);
}

// Both windows before a write had the destructive button focused: Enter, Enter erased the disk.
TEST_F(DriveCommandsTest, EnterOnTheQuestionsBeforeAWriteNeverErases) {
  auto& drive = machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(4096 * 512, 0xEE));
  Install();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  ASSERT_NE(w.Image(), nullptr);
  SetMessagePresenter({});  // the real message boxes
  QStringList seen;
  const auto pressEnter = [&](QWidget* modal) {
    seen << modal->metaObject()->className();
    QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return);
  };
  {
    ModalScript script({pressEnter});
    w.DriveCommands()->WriteMenuClick("/dev/sdb");
  }
  {
    // Past the in-use window, Enter on the erase question answers No, and Escape too.
    ModalScript script({[](QWidget* modal) { modal->findChild<QPushButton*>("Button1")->click(); }, pressEnter});
    w.DriveCommands()->WriteMenuClick("/dev/sdb");
  }
  EXPECT_EQ(seen, (QStringList{"vel::ui::TfmScaryMessageBox", "QMessageBox"}));
  EXPECT_TRUE(std::none_of(drive.Medium->Requests.begin(), drive.Medium->Requests.end(),
                           [](const auto& r) { return r.Write; }));
  EXPECT_EQ(drive.Medium->Bytes, std::vector<std::uint8_t>(4096 * 512, 0xEE));
}

// After any progress window the Write items of a CD image came back on and led to the erase question.
TEST_F(DriveCommandsTest, WriteItemsStayOffForACdAfterAnExtraction) {
  machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", FatBytes());
  machine.Add("/dev/sda", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(64 * 512));
  machine.Add("/dev/sdc", TDriveType::Removable, "Removable", std::vector<std::uint8_t>(8192 * 512));
  Install();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Cd));
  ASSERT_NE(w.Image(), nullptr);
  const char* items[] = {"mmWriteFloppy", "mmWriteHardDisk", "mmWriteRemovable"};
  for (const char* name : items) {
    ASSERT_NE(w.findChild<QAction*>(name), nullptr) << name;
    EXPECT_FALSE(w.findChild<QAction*>(name)->isEnabled()) << name;
  }
  MessageRecorder messages;
  AnswerDialog(*w.ExtractDialog(), QString::fromStdString(dir.Path()));
  w.acExtractToExecute(true);
  EXPECT_FALSE(fs::is_empty(dir.Path()));
  EXPECT_TRUE(w.isEnabled());
  for (const char* name : items) EXPECT_FALSE(w.findChild<QAction*>(name)->isEnabled()) << name;
  // A floppy image turns its own item on again, and only that one.
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  EXPECT_TRUE(w.findChild<QAction*>("mmWriteFloppy")->isEnabled());
  EXPECT_FALSE(w.findChild<QAction*>("mmWriteHardDisk")->isEnabled());
}

// The save dialog accepted the device node of another disk and the capture was
// written onto it; a name given on the command line replaced an existing file.
TEST_F(DriveCommandsTest, CaptureRefusesDevicesAndAsksBeforeReplacing) {
  auto& drive = machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", FatBytes());
  Install();
  const std::string kept = dir.Path() + "/kept.img";
  vel::test::WriteText(kept, "older image");
  fs::create_symlink("/dev/null", dir.Path() + "/to-device");
  struct Case {
    const char* name;
    QString given;         // on the command line; empty: the save dialog's first answer
    QString dialogAnswer;  // the save dialog's first answer
    QString message;
    bool replace;  // the answer to the replace question
  };
  const Case cases[] = {
      {"a device node", "", "/dev/null",
       "Capturing error: /dev/null is a device, not an image file; to copy onto a "
       "drive use write",
       false},
      {"a link to a device", "", Out("to-device"),
       "Capturing error: " + Out("to-device") +
           " is a link to a device, "
           "not an image file; to copy onto a drive use write",
       false},
      {"an existing file, kept", QString::fromStdString(kept), "",
       "Vellicor: " + QString::fromStdString(kept) + " already exists.\n\nDo you want to replace it?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfmMain w;
    MessageRecorder messages;
    messages.Answers = {c.replace};
    SaveDialogAnswers(c.dialogAnswer.isEmpty() ? std::vector<QString>{Out("chosen.img")}
                                               : std::vector<QString>{c.dialogAnswer, Out("chosen.img")});
    w.CaptureDriveToFile("/dev/sdb", c.given, true);
    ASSERT_FALSE(messages.Shown.empty());
    EXPECT_EQ(messages.Shown[0].Title + ": " + messages.Shown[0].Text, c.message);
    EXPECT_EQ(vel::test::ReadBytes(Out("chosen.img").toStdString()), FatBytes());
    EXPECT_EQ(vel::test::ReadBytes(kept).size(), 11u);
    EXPECT_EQ(fs::read_symlink(dir.Path() + "/to-device"), "/dev/null");
    fs::remove(Out("chosen.img").toStdString());
    saveDialogs.clear();
  }
  // Replacing is agreed with Yes; the question's default is No.
  TfmMain w;
  MessageRecorder messages;
  messages.Answers = {true};
  w.CaptureDriveToFile("/dev/sdb", QString::fromStdString(kept), true);
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Default, QMessageBox::No);
  EXPECT_EQ(vel::test::ReadBytes(kept), FatBytes());
  // Every open of the drive for a capture was for reading only.
  ASSERT_FALSE(drive.Opens.empty());
  for (TDeviceAccess access : drive.Opens) EXPECT_EQ(access, TDeviceAccess::ReadOnly);
}

// A drive without a disk: Retry and Cancel until the disk is in.
TEST_F(DriveCommandsTest, ANotReadyDriveOffersRetry) {
  auto& drive = machine.Add("/dev/fd0", TDriveType::Removable, "Floppy", FatBytes());
  drive.OpenError = ENOMEDIUM;
  Install();
  TfmMain w;
  std::vector<MessageRequest> shown;
  SetMessagePresenter([&](QWidget*, const MessageRequest& r) {
    shown.push_back(r);
    if (shown.size() == 2) drive.OpenError = 0;  // the disk goes in before the second Retry
    return true;
  });
  SaveDialogAnswers({Out("retried.img")});
  w.CaptureDriveToFile("/dev/fd0", {}, false);
  SetMessagePresenter({});
  ASSERT_EQ(shown.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(shown[i].Title, "Capturing error");
    EXPECT_EQ(shown[i].Text, "Drive /dev/fd0 is not ready.");
    EXPECT_EQ(shown[i].Buttons, QMessageBox::Retry | QMessageBox::Cancel);
  }
  EXPECT_EQ(shown[2].Text, "Capturing completed successfully.");
  EXPECT_EQ(vel::test::ReadBytes(Out("retried.img").toStdString()), FatBytes());
}

// A drive smaller than the image: the cut is named and the user decides.
TEST_F(DriveCommandsTest, AnImageLargerThanTheDriveIsWrittenOnlyWhenConfirmed) {
  auto& drive = machine.Add("/dev/sdc", TDriveType::Removable, "Floppy", std::vector<std::uint8_t>(2000 * 512));
  Install();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    MessageRecorder messages;
    messages.Answers = {true, confirm};
    w.DriveCommands()->WriteMenuClick("/dev/sdc");
    ASSERT_GE(messages.Shown.size(), 2u);
    EXPECT_EQ(messages.Shown[1].Text,
              "The image file test.img (1.40 MB) is larger than drive /dev/sdc (0.97 MB): its last 440 KB (450 560 "
              "bytes) will not be written.\nContinue?");
    EXPECT_EQ(messages.Shown[1].Default, QMessageBox::No);
    EXPECT_EQ(drive.Medium->Bytes[0], confirm ? FatBytes()[0] : 0);
  }
}

TEST_F(DriveCommandsTest, AMountedDriveIsNeverWritten) {
  auto& drive = machine.Add("/dev/sdc", TDriveType::Removable, "Removable", std::vector<std::uint8_t>(4096 * 512));
  machine.InUse["/dev/sdc"] = "holds the file system mounted on /media/user/STICK";
  Install();
  TfmMain w;
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  MessageRecorder messages;
  w.DriveCommands()->WriteMenuClick("/dev/sdc");
  EXPECT_EQ(messages.Texts(),
            "Image writing error: Drive /dev/sdc holds the file system mounted on /media/user/STICK.\n"
            "Nothing was written to it.");
  EXPECT_TRUE(drive.Medium->Requests.empty());
}

// The capture window's Cancel: the question (Enter, Space and the button ask it), the
// stopwatch paused while it is open, No going on, Yes stopping with the outcome.
TEST_F(DriveCommandsTest, CancelAsksWithTheStopwatchPaused) {
  auto& drive = machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", FatBytes());
  for (std::int64_t s = 0; s < 2880; ++s) drive.Medium->SlowSectors.insert(s);
  drive.Medium->SlowDelay = std::chrono::milliseconds(1);
  Install();
  TfmMain w;
  TCaptureForm* form = w.DriveCommands()->CaptureForm();
  form->Engine().CaptureRequestBytes = 100 * 512;  // slow sectors: a request is 0.1 s
  std::vector<MessageRequest> shown;
  std::vector<unsigned char> watchStates;
  std::vector<std::int64_t> positions;
  SetMessagePresenter([&](QWidget*, const MessageRequest& r) {
    shown.push_back(r);
    watchStates.push_back(form->Engine().Watch.State);
    positions.push_back(form->Engine().Position);
    return shown.size() > 1;  // No to the first question, Yes to the second
  });
  QTimer::singleShot(100, form,
                     [form] { QTest::keyClick(form->findChild<QPushButton*>("DetailsBtn"), Qt::Key_Space); });
  QTimer::singleShot(300, form, [form] { form->findChild<QPushButton*>("CancelBtn")->click(); });
  SaveDialogAnswers({Out("stopped.img")});
  w.CaptureDriveToFile("/dev/sdb", {}, false);
  SetMessagePresenter({});

  ASSERT_EQ(shown.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(shown[i].Title, "Capturing...");
    EXPECT_EQ(shown[i].Text, "Are you sure you want to cancel this operation?");
    EXPECT_TRUE(shown[i].Question);
    EXPECT_EQ(watchStates[i], TStopWatch::Paused);
  }
  EXPECT_GT(positions[1], positions[0]) << "after No the capture went on";
  EXPECT_EQ(shown[2].Text, "Capturing  was aborted by user.");
  EXPECT_LT(form->Engine().Position, 2880);
  EXPECT_EQ(w.Image(), nullptr) << "a stopped capture is not opened";
  EXPECT_TRUE(w.isEnabled());
}

// "c -q FILE IMAGE" with a regular file standing in for the drive: the image is
// made without a question or an outcome, and the program closes by itself.
TEST_F(DriveCommandsTest, QuietCommandLineCaptureClosesWhenDone) {
  tqDriveEnvironment env = LinuxDriveEnvironment();
  env.Enumerate = [] { return std::vector<tqDriveInfo>{}; };  // the machine's drives stay out of the menus
  SetDriveEnvironment(env);
  MessageRecorder messages;
  const std::string image = dir.Path() + "/nested/folder/copy.img";
  TfmMain w({"c", "-q", TestImages().Fat, image});
  w.show();
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
  EXPECT_EQ(messages.Texts(), "");
  EXPECT_EQ(vel::test::ReadBytes(image), FatBytes());
  EXPECT_EQ(w.ExitCode(), 0);

  // A drive that cannot be opened: its error is shown, and the exit code tells the script.
  TfmMain failed({"c", "-q", dir.Path() + "/no such device", dir.Path() + "/none.img"});
  failed.show();
  EXPECT_TRUE(WaitFor([&] { return !failed.isVisible(); }, 20000));
  EXPECT_FALSE(messages.Texts().isEmpty());
  EXPECT_EQ(failed.ExitCode(), 1);
}

// A USB floppy plugged in while a floppy image is open gets its items, named
// as a person knows it, with its write item on; pulled out, they go again.
TEST_F(DriveCommandsTest, DrivesThatComeAndGoRebuildTheMenus) {
  SimulatedMonitor monitor;
  machine.Add("/dev/sda", TDriveType::Fixed, "Hard Disk", std::vector<std::uint8_t>(64 * 512));
  tqDriveEnvironment env = machine.Environment();
  env.Monitor = monitor.Factory();
  SetDriveEnvironment(env);
  TfmMain w;
  QMenu* image = w.findChild<QMenu*>("mnImage");
  w.OpenImage(QString::fromStdString(TestImages().Fat));
  const QStringList before = {"-",
                              "Capture &Hard Disk[/dev/sda]",
                              "Batch Capture[]",
                              "Write Image File &to[/dev/sda]",
                              "-",
                              "Write to &Hard Disk[/dev/sda]",
                              "-",
                              "Extract To...",
                              "Image Properties..."};
  EXPECT_EQ(Describe(image), before);

  machine.Add("/dev/sdb", TDriveType::Removable, "Floppy", FatBytes());
  tqDriveInfo& stick = machine.Listed.back();
  stick.Vendor = "TEAC";
  stick.Model = "USB UF000x";
  stick.Bus = "USB";
  stick.Size = kFloppyBytes;
  monitor.Send("add", "sdb");
  const QString label = "TEAC USB UF000x (USB, 1.5 MB) - /dev/sdb";
  ASSERT_TRUE(WaitFor([&] { return Describe(image).size() > before.size(); }));
  EXPECT_EQ(Describe(image),
            (QStringList{"-", "Capture &Hard Disk[/dev/sda]", "Capture &Floppy[" + label + "]",
                         "Batch Capture[" + label + "]", "Write Image File &to[/dev/sda," + label + "]", "-",
                         "Write to &Hard Disk[/dev/sda]", "Write to &Floppy[" + label + "]", "-", "Extract To...",
                         "Image Properties..."}));
  EXPECT_TRUE(w.findChild<QAction*>("mmWriteFloppy")->isEnabled());
  EXPECT_FALSE(w.findChild<QAction*>("mmWriteHardDisk")->isEnabled());
  EXPECT_TRUE(w.findChild<QAction*>("acExtractTo")->isEnabled());

  machine.Listed.pop_back();
  monitor.Send("remove", "sdb");
  ASSERT_TRUE(WaitFor([&] { return Describe(image) == before; })) << Describe(image).join(" | ").toStdString();
  w.CloseImage();
  EXPECT_FALSE(w.findChild<QAction*>("mmWriteHardDisk")->isEnabled());
}

// A stick pulled out during a capture started from its menu item: the capture
// ends at once with the rest logged as one failure, and the item goes only
// once the capture has returned.
TEST_F(DriveCommandsTest, AStickPulledDuringACaptureEndsItThenLeavesTheMenu) {
  SimulatedMonitor monitor;
  auto& drive = machine.Add("/dev/sdb", TDriveType::Removable, "Removable", FatBytes());
  drive.Medium->GoneAtSector = 1000;
  tqDriveEnvironment env = machine.Environment();
  env.Monitor = monitor.Factory();
  SetDriveEnvironment(env);
  TfmMain w;
  QMenu* image = w.findChild<QMenu*>("mnImage");
  MessageRecorder messages;
  SaveDialogAnswers({Out("stick.img")});
  QAction* capture = w.findChild<QAction*>("mmCaptureRemovable");
  ASSERT_NE(capture, nullptr);
  w.DriveCommands()->CaptureForm()->Engine().CaptureRequestBytes = 100 * 512;  // the pull falls on a request's start
  // udev tells of the removal while the capture runs.
  machine.Listed.clear();
  monitor.Send("remove", "sdb");
  capture->menu()->actions().front()->trigger();

  // One line for the rest of the drive, from the request the pull fell on (or
  // one in flight beside it, which the drive no longer served).
  const QStringList lines = w.DriveCommands()->CaptureForm()->LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0] == "Sector 1000 - error." || lines[0] == "Sector 900 - error." ||
              lines[0] == "Sector 800 - error." || lines[0] == "Sector 700 - error.")
      << lines[0].toStdString();
  ASSERT_FALSE(messages.Shown.empty());
  EXPECT_EQ(messages.Shown.front().Text, "Capturing complete.\n1 errors encountered.");
  ASSERT_TRUE(WaitFor([&] { return !Describe(image).join(",").contains("/dev/sdb"); }));
}

// A user without rights to any drive starts straight into the main window; a
// capture of such a drive brings one message saying what is needed, and no
// save dialog.
TEST_F(DriveCommandsTest, AUserWithoutRightsSeesNothingAtStartAndOneMessageOnCapture) {
  machine.Add("/dev/sdb", TDriveType::Removable, "Removable", FatBytes());
  tqDriveEnvironment env = machine.Environment();
  env.System.OpenDevice = [](const std::string& drive, TDeviceAccess) {
    const tqBrokerResult refused{TBrokerOutcome::Refused, -1, "Not authorized to perform operation"};
    return tqOpenedDevice{nullptr, EACCES, NoAccessMessage(drive, &refused)};
  };
  SetDriveEnvironment(env);
  MessageRecorder messages;
  TfmMain w;
  w.show();
  QTest::qWait(100);
  EXPECT_EQ(messages.Texts(), "");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  SaveDialogAnswers({Out("never.img")});
  w.CaptureDriveToFile("/dev/sdb", {}, false);
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text,
            "You may not open drive /dev/sdb. The disk service (UDisks2) refused to open it: Not authorized to "
            "perform operation. Polkit allows it after an administrator's password, or by a polkit rule for your "
            "user. Otherwise reading or writing a whole drive needs membership of the \"disk\" group (which "
            "reaches every disk), or running as root.");
  EXPECT_EQ(messages.Shown[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(saveDialogs.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Out("never.img")));
}

// With "Save the map" a stopped capture keeps its image and IMAGE.map; the same
// capture again resumes, runs its retry pass, and the image opens with the file
// on the bad sector damaged and what it lost in its properties.
TEST_F(DriveCommandsTest, ACaptureWithTheMapKeepsItsImageResumesAndMarksTheHitFile) {
  std::int64_t badSector = 0;
  {
    auto source = OpenDiskImage(TestImages().Fat);
    velDiskImageFile* zeta = source->GetRoot()->FindEntry(u"zeta.bin");
    ASSERT_NE(zeta, nullptr);
    badSector = source->BlockOffset(zeta->FirstBlock) / 512 + 1;  // its second 512 bytes
  }
  auto& drive = machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", FatBytes());
  drive.Medium->UnreadableSectors = {badSector};
  for (std::int64_t s = 0; s < 2880; ++s) drive.Medium->SlowSectors.insert(s);
  drive.Medium->SlowDelay = std::chrono::milliseconds(1);
  WriteSettingBool(key::SaveCaptureMap, true);
  WriteSettingInteger(key::CaptureRetries, 1);
  Install();
  TfmMain w;
  TCaptureForm* form = w.DriveCommands()->CaptureForm();
  EXPECT_TRUE(form->findChild<QCheckBox*>("cbSaveMap")->isChecked());
  const std::string image = Out("kept.img").toStdString(), map = image + ".map";
  {
    MessageRecorder messages;  // Yes to the cancel question
    QTimer::singleShot(300, form, [form] { form->findChild<QPushButton*>("CancelBtn")->click(); });
    SaveDialogAnswers({Out("kept.img")});
    w.CaptureDriveToFile("/dev/sdb", {}, false);
  }
  EXPECT_EQ(w.Image(), nullptr);
  EXPECT_EQ(w.OutcomeText(),
            "The capture of /dev/sdb was stopped; kept.img and its map kept.img.map were kept. Capturing /dev/sdb "
            "to kept.img again resumes it.");
  ASSERT_TRUE(fs::exists(image));
  tqRescueMap stopped;
  std::string error;
  ASSERT_TRUE(stopped.Load(map, error)) << error;
  EXPECT_GT(stopped.BytesWith(TMapStatus::NonTried), 0);

  drive.Medium->SlowSectors.clear();
  {
    MessageRecorder messages;  // Yes to resuming
    saveDialogs.clear();
    SaveDialogAnswers({Out("kept.img")});
    w.CaptureDriveToFile("/dev/sdb", {}, false);
    EXPECT_NE(messages.Texts().indexOf("Do you want to resume that capture?"), -1) << messages.Texts().toStdString();
  }
  std::vector<std::uint8_t> expected = drive.Medium->Bytes;
  std::fill_n(expected.begin() + badSector * 512, 512, 0);
  EXPECT_EQ(vel::test::ReadBytes(image), expected);
  EXPECT_EQ(form->findChild<QLabel*>("lbPass")->text(), "Retrying: Pass 2, 1 bad sector");
  EXPECT_EQ(w.OutcomeText(), "Captured /dev/sdb to kept.img: 1.40 MB, 1 bad sector.");
  ASSERT_NE(w.Image(), nullptr);
  EXPECT_TRUE(w.Image()->GetRoot()->FindEntry(u"zeta.bin")->Damaged);
  EXPECT_FALSE(w.Image()->GetRoot()->FindEntry(u"notes.txt")->Damaged);
  TfmFileProperties properties;
  ASSERT_TRUE(properties.Fill(w.Image(), w.Image()->GetRoot(), false, {u"zeta.bin"}));
  EXPECT_EQ(properties.Value("Errors", "_Fat"), "Unreadable sectors of the capture: 512 bytes lost");
}

// The resume question has a safe default: Cancel ends with the image and its map
// untouched; No starts again only once replacing the image is agreed.
TEST_F(DriveCommandsTest, TheResumeQuestionCancelsByDefaultAndNoAsksBeforeReplacing) {
  machine.Add("/dev/sdb", TDriveType::Fixed, "Hard Disk", FatBytes());
  WriteSettingBool(key::SaveCaptureMap, true);
  Install();
  const std::string image = Out("kept.img").toStdString(), map = image + ".map";
  const auto Text = [](const std::string& path) {
    const std::vector<std::uint8_t> bytes = vel::test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  };
  vel::test::WriteText(image, "captured so far");
  vel::test::WriteText(map, "the map of that capture");
  for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::No}) {
    SCOPED_TRACE(answer == QMessageBox::Cancel ? "Cancel" : "No");
    TfmMain w;
    std::vector<MessageRequest> shown;
    SetMessagePresenter([&](QWidget*, const MessageRequest& r) {
      shown.push_back(r);
      if (r.Answer) *r.Answer = answer;
      return false;  // and No to replacing
    });
    saveDialogs.clear();
    SaveDialogAnswers({});
    EXPECT_FALSE(w.DriveCommands()->CaptureDriveToFile("/dev/sdb", Out("kept.img"), false));
    SetMessagePresenter({});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].Text,
              "kept.img.map holds the map of an earlier capture into this image.\n\n"
              "Do you want to resume that capture? No starts it again.");
    EXPECT_EQ(shown[0].Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(shown[0].Default, QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) {
      EXPECT_EQ(shown.size(), 1u);
      EXPECT_TRUE(saveDialogs.isEmpty());  // ended, not asked for another name
    } else {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[1].Text, Out("kept.img") + " already exists.\n\nDo you want to replace it?");
      EXPECT_EQ(shown[1].Default, QMessageBox::No);
    }
    EXPECT_EQ(Text(image), "captured so far");
    EXPECT_EQ(Text(map), "the map of that capture");
    EXPECT_EQ(w.Image(), nullptr);
  }
}

// The real box: Escape gives the safe answer, Cancel.
TEST_F(DriveCommandsTest, EscapeOnAYesNoCancelQuestionIsCancel) {
  ModalScript script({[](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }});
  EXPECT_EQ(AskYesNoCancel(nullptr, "Vellicor", "Resume?"), QMessageBox::Cancel);
}

// The desktop program's capture of a loop device never goes into the file
// behind it, with or without the map (which would sit beside it): the refusal
// names the file and the device, and the file keeps its bytes. Needs root and losetup.
TEST_F(DriveCommandsTest, ACaptureNeverGoesIntoTheFileBehindALoopDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for losetup";
  if (vel::test::LoopDevice::Losetup().empty()) GTEST_SKIP() << "losetup is not available";
  const std::string backing = dir.Path() + "/pf.img";
  vel::test::LoopDevice loop(backing, 2880);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device could be set up";
  const auto before = vel::test::ReadBytes(backing);
  SetDriveEnvironment(LinuxDriveEnvironment());
  for (const bool withMap : {false, true}) {
    SCOPED_TRACE(withMap ? "with the map" : "without a map");
    WriteSettingBool(key::SaveCaptureMap, withMap);
    TfmMain w;
    MessageRecorder messages;  // Yes to "replace?"
    SaveDialogAnswers({});
    EXPECT_FALSE(w.DriveCommands()->CaptureDriveToFile(QString::fromStdString(loop.Device()),
                                                       QString::fromStdString(backing), false));
    EXPECT_NE(messages.Texts().indexOf(QString::fromStdString(backing + " is the file behind " + loop.Device())), -1)
        << messages.Texts().toStdString();
  }
  EXPECT_EQ(vel::test::ReadBytes(backing), before);
  EXPECT_FALSE(fs::exists(backing + ".map"));
}

}  // namespace
}  // namespace vel::ui::test
