#pragma once
// Shared pieces of the GUI tests: images made by mtools and xorriso once per run,
// a recorder in place of message boxes, and helpers that find controls by name.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/DriveEnvironment.h"
#include "gui/base/MessageBoxes.h"
#include "gui/extract/fm_ExtractDialog.h"
#include "tests/drives/SimulatedDrives.h"

// Readable QStrings in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }
QT_END_NAMESPACE

namespace vel::ui::test {

struct Images {
  std::string Folder;  // holds the images; removed at exit
  std::string Fat;     // FAT12 floppy, see MakeImages
  std::string Cd;      // ISO 9660 with Joliet and Rock Ridge
};
// Made on first use.
const Images& TestImages();

// Message boxes recorded instead of shown; questions get the queued answers
// (Yes when the queue is empty).
class MessageRecorder {
public:
  MessageRecorder();
  ~MessageRecorder();
  std::vector<MessageRequest> Shown;
  std::vector<bool> Answers;
  QString Texts() const;
};

// Processes events until done() holds or timeoutMs passes; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// The desktop entry "vellicor-test-viewer.desktop" ("Text Viewer", text/plain)
// in dataHome, made the default in configHome's mimeapps.list. Started, it writes
// the path of its file to TestViewerRecord().
void InstallTestViewer(const QString& configHome, const QString& dataHome);
QString TestViewerRecord();

// Removes the settings file so a test starts with every default.
void ClearSettings();

// Types the destination into the extract dialog and presses OK once it is shown.
void AnswerDialog(TExtractDialog& dialog, const QString& destination);

// A machine of simulated drives for the drive menus and commands: the drives
// listed (device, type and group) served by drives; a path is "on" a device
// when it lies under /media/<device name>/. Nothing real is ever opened.
struct SimulatedMachine {
  vel::test::SimulatedDrives Drives;
  std::vector<tqDriveInfo> Listed;
  std::map<std::string, std::string> InUse;  // device -> reason
  std::uint64_t FreeBytes = std::uint64_t(1) << 40;
  // Adds a drive to the list and to the simulated drives.
  vel::test::SimulatedDrive& Add(const std::string& device, TDriveType type, const std::string& group,
                                 std::vector<std::uint8_t> bytes);
  tqDriveEnvironment Environment();
};
// A machine without drives: the environment every GUI test starts with.
tqDriveEnvironment NoDrives();

// Acts on modal dialogs as they show: each step runs once on the modal widget
// shown at that moment (the same dialog again when the last step left it open).
// A dialog still open when the steps have run out is rejected after a while.
class ModalScript {
public:
  explicit ModalScript(std::vector<std::function<void(QWidget*)>> steps);
  ~ModalScript();
  std::size_t Left() const { return m_steps.size(); }

private:
  std::vector<std::function<void(QWidget*)>> m_steps;
  QObject* m_timer;
  int m_idleTicks = 0;
};

}  // namespace vel::ui::test
