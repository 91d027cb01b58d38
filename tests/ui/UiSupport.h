#pragma once
// Shared pieces of the GUI tests: images made by mtools and xorriso once per run,
// a recorder in place of message boxes, and helpers that find controls by name.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <ostream>
#include <QStringList>
#include <string>
#include <vector>

#include "ui/MessageBoxes.h"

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

// Removes the settings file so a test starts with every default.
void ClearSettings();

}  // namespace vel::ui::test
