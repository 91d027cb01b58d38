/*
 * Makes the disk images the GUI tests open and stands in for what would halt an unattended run or
 * touch the machine: message boxes, modal dialogs, the desktop's text viewer and real drives. The
 * images are built once by command line tools, on the first request, and shared by later ones. The
 * message recorder and the modal script hook into the running application and unhook when
 * destroyed, so each must live as long as the code it watches. The simulated machine hands out
 * callbacks that point back to it and must outlive their use.
 */
#include "UiSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <memory>

#include "gui/base/Settings.h"
#include "tests/support/Fixtures.h"

namespace vel::ui::test {
namespace {

using vel::test::Quote;
using vel::test::Run;

// The date is set after the content, because writing the file would set its time to now.
void MakeHostFile(const std::string& path, std::size_t size, const std::string& date) {
  std::string bytes(size, 'x');
  vel::test::WriteText(path, bytes);
  Run("touch -d " + Quote(date) + " " + Quote(path));
}

// FAT12 floppy:
//   \README.TXT (21 bytes, 2010)  \notes.txt (1024, 2005)  \Makefile (300, 2020)
//   \zeta.bin (5000, 2001)  folders \Alpha Folder and \beta
//   \Long Folder Name\Sub Folder Two\deep file.txt   \Long Folder Name\a.txt
std::string MakeFat(const std::string& folder) {
  // The order matters: the file system first, then the folders, then the files copied into them.
  // The host files carry the dates, and mcopy -m takes those over into the image.
  const std::string image = folder + "/test.img";
  const std::string host = folder + "/fat-src";
  Run("mkdir -p " + Quote(host));
  MakeHostFile(host + "/README.TXT", 21, "2010-03-04 10:00");
  MakeHostFile(host + "/notes.txt", 1024, "2005-06-07 11:00");
  MakeHostFile(host + "/Makefile", 300, "2020-01-02 12:00");
  MakeHostFile(host + "/zeta.bin", 5000, "2001-08-09 13:00");
  MakeHostFile(host + "/deep file.txt", 10, "2015-05-05 15:00");
  MakeHostFile(host + "/a.txt", 7, "2016-06-06 16:00");
  const std::string m = "MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 ";
  const std::string i = " -i " + Quote(image) + " ";
  // -C creates the image file itself, and the size is in blocks of 1024 bytes: 1440 * 1024 is
  // 1474560 bytes.
  Run("mkfs.fat -C -n TESTVOL " + Quote(image) + " 1440 >/dev/null");
  // A parent must be named before its subfolder, since mmd makes the folders in the order given.
  Run(m + "mmd" + i + "'::/Alpha Folder' ::/beta '::/Long Folder Name' '::/Long Folder Name/Sub Folder Two'");
  Run(m + "mcopy -m" + i + Quote(host + "/README.TXT") + " " + Quote(host + "/notes.txt") + " " +
      Quote(host + "/Makefile") + " " + Quote(host + "/zeta.bin") + " ::/");
  Run(m + "mcopy -m" + i + Quote(host + "/a.txt") + " '::/Long Folder Name/'");
  Run(m + "mcopy -m" + i + Quote(host + "/deep file.txt") + " '::/Long Folder Name/Sub Folder Two/'");
  return image;
}

// CD with Joliet and Rock Ridge: folders "old" (1999) and "new" (2022), files
// "case.txt" and "Case.txt" (differ only in case, Rock Ridge keeps both).
std::string MakeCd(const std::string& folder) {
  const std::string image = folder + "/test.iso";
  const std::string host = folder + "/cd-src";
  Run("mkdir -p " + Quote(host + "/old/inner") + " " + Quote(host + "/new"));
  MakeHostFile(host + "/case.txt", 3, "2012-01-01 00:00");
  // Needs a host file system that tells case apart; on another one this would overwrite case.txt.
  MakeHostFile(host + "/Case.txt", 5, "2013-01-01 00:00");
  MakeHostFile(host + "/old/inner/file.dat", 100, "2014-01-01 00:00");
  // The folders are dated last, since making an entry in a folder sets that folder's time to now.
  Run("touch -d '1999-01-01 00:00' " + Quote(host + "/old"));
  Run("touch -d '2022-01-01 00:00' " + Quote(host + "/new"));
  Run("xorriso -as mkisofs -quiet -J -R -V TESTCD -o " + Quote(image) + " " + Quote(host) + " 2>/dev/null");
  return image;
}

MessagePresenter g_previous;

}  // namespace

const Images& TestImages() {
  static std::unique_ptr<vel::test::TempDir> dir;
  static Images images;
  // The folder doubles as the mark that the images exist. Being static, it is removed when the
  // program ends, not after a test.
  if (!dir) {
    dir = std::make_unique<vel::test::TempDir>();
    images.Folder = dir->Path();
    images.Fat = MakeFat(images.Folder);
    images.Cd = MakeCd(images.Folder);
  }
  return images;
}

MessageRecorder::MessageRecorder() {
  SetMessagePresenter([this](QWidget*, const MessageRequest& request) {
    Shown.push_back(request);
    // Only questions use up answers. With {false, true} queued, a plain message takes nothing, the
    // first question gets No, the second Yes, and later ones Yes because the queue is empty.
    if (!request.Question || Answers.empty()) return true;
    const bool answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  });
}

// The presenter holds a pointer to this recorder, so it must be taken out before the recorder is
// gone.
MessageRecorder::~MessageRecorder() { SetMessagePresenter({}); }

QString MessageRecorder::Texts() const {
  QStringList all;
  for (const MessageRequest& m : Shown) all << m.Title + ": " + m.Text;
  return all.join(" | ");
}

// The condition is tested before any event is handled, so one that already holds returns at once.
// It is asked many times and once more at the end, so it should have no side effects.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

namespace {
QString g_viewerRecord;
}

void InstallTestViewer(const QString& configHome, const QString& dataHome) {
  g_viewerRecord = dataHome + "/viewer-started";
  QDir().mkpath(dataHome + "/applications");
  const QString script = dataHome + "/viewer.sh";
  // The script writes to a ".part" file and then renames it, so a test that waits for the record
  // never reads half a path. The path is written without a line end.
  vel::test::WriteText(script.toStdString(), "#!/bin/sh\nprintf '%s' \"$1\" > \"" + g_viewerRecord.toStdString() +
                                                 ".part\"\n"
                                                 "mv \"" +
                                                 g_viewerRecord.toStdString() + ".part\" \"" +
                                                 g_viewerRecord.toStdString() + "\"\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  vel::test::WriteText((dataHome + "/applications/vellicor-test-viewer.desktop").toStdString(),
                       "[Desktop Entry]\nType=Application\nName=Text Viewer\nExec=" + script.toStdString() +
                           " %f\nMimeType=text/plain;\n");
  vel::test::WriteText((configHome + "/mimeapps.list").toStdString(),
                       "[Default Applications]\ntext/plain=vellicor-test-viewer.desktop;\n");
}

QString TestViewerRecord() { return g_viewerRecord; }

void ClearSettings() { QFile::remove(SettingsFilePath()); }

// May be called before the dialog is shown: the timer starts itself again until the dialog is
// visible. With the dialog as its context, it does not fire once the dialog is destroyed.
void AnswerDialog(TExtractDialog& dialog, const QString& destination) {
  QTimer::singleShot(0, &dialog, [&dialog, destination] {
    if (!dialog.isVisible()) return AnswerDialog(dialog, destination);
    dialog.findChild<QComboBox*>("ExtractTo")->setEditText(destination);
    dialog.OkBtnClick();
    // Still open means OK did not accept the destination; rejecting it lets the code that waits
    // for the dialog go on.
    if (dialog.isVisible()) dialog.reject();
  });
}

vel::test::SimulatedDrive& SimulatedMachine::Add(const std::string& device, TDriveType type, const std::string& group,
                                                 std::vector<std::uint8_t> bytes) {
  tqDriveInfo info;
  info.Device = device;
  // "/dev/fd0" gives "fd0". Without a slash, rfind returns npos, and adding 1 wraps to 0, so the
  // whole string is kept.
  info.Name = device.substr(device.rfind('/') + 1);
  info.Type = type;
  info.Group = group;
  info.Removable = type == TDriveType::Removable;
  info.SectorSize = 512;
  // Whole sectors only: 2048 bytes make 4, and a remainder is dropped. An empty vector gives a
  // listed drive that is not ready.
  info.SectorCount = std::int64_t(bytes.size() / 512);
  info.Ready = !bytes.empty();
  Listed.push_back(info);
  // The bytes are moved away here, so their size has to be read before.
  return Drives.Add(device, type, std::move(bytes));
}

tqDriveEnvironment SimulatedMachine::Environment() {
  tqDriveEnvironment e;
  // The list is read on each call, so drives added later show up as well.
  e.Enumerate = [this] { return Listed; };
  e.System = Drives.System();
  e.InUse = [this](const std::string& device) -> std::optional<std::string> {
    auto it = InUse.find(device);
    if (it == InUse.end()) return std::nullopt;
    return it->second;
  };
  e.PathOnDevice = [](const std::string& path, const std::string& device) -> std::optional<std::string> {
    // The closing slash keeps similar names apart: for /dev/sdb, "/media/sdb/a.img" matches, but
    // "/media/sdb1/a.img" does not.
    const std::string mount = "/media/" + device.substr(device.rfind('/') + 1) + "/";
    if (path == device) return "is " + device + " itself";
    if (path.rfind(mount, 0) == 0) return "is on " + device + ", mounted on " + mount;
    return std::nullopt;
  };
  e.FreeSpace = [this](const std::string&) { return FreeBytes; };
  return e;
}

// The callbacks are set to harmless answers rather than left empty, since calling an empty
// std::function throws.
tqDriveEnvironment NoDrives() {
  tqDriveEnvironment e;
  e.Enumerate = [] { return std::vector<tqDriveInfo>{}; };
  e.System.DriveType = [](const std::string&) { return TDriveType::Unknown; };
  e.System.OpenDevice = [](const std::string&, TDeviceAccess) { return tqOpenedDevice{nullptr, ENOENT}; };
  e.InUse = [](const std::string&) { return std::optional<std::string>(); };
  e.PathOnDevice = [](const std::string&, const std::string&) { return std::optional<std::string>(); };
  e.FreeSpace = [](const std::string&) { return std::uint64_t(0); };
  return e;
}

ModalScript::ModalScript(std::vector<std::function<void(QWidget*)>> steps)
    : m_steps(std::move(steps)), m_timer(new QTimer) {
  auto* timer = static_cast<QTimer*>(m_timer);
  timer->setInterval(5);
  // A modal dialog runs its own event loop, in which this timer still fires; that is how a step
  // gets to act while the test's call is blocked. A tick without a modal dialog uses up no step.
  QObject::connect(timer, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // At 5 ms a tick, 400 ticks leave a dialog about two seconds to close by itself.
    if (m_steps.empty()) {
      // Nothing more to do on it: a dialog left open would stop the test for good.
      if (++m_idleTicks > 400)
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
      return;
    }
    m_idleTicks = 0;
    // The step leaves the queue before it runs, so Left() no longer counts it while it is at work.
    auto step = std::move(m_steps.front());
    m_steps.erase(m_steps.begin());
    step(modal);
  });
  timer->start();
}

// Deleting the timer also ends the connection whose lambda uses this object.
ModalScript::~ModalScript() { delete m_timer; }

}  // namespace vel::ui::test
