#pragma once
// The program's message boxes. Tests replace the presenter to read what would be
// shown and to give the answer, since a modal box would stop them.
#include <QMessageBox>
#include <QString>
#include <functional>

namespace vel::ui {

struct MessageRequest {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::Critical;
  bool Question = false;  // Yes and No buttons
  // Other buttons in place of Yes and No (Retry and Cancel, OK and Cancel).
  QMessageBox::StandardButtons Buttons = {};
  // The button Enter presses; before a destructive step it is the safe answer,
  // which Escape gives too. NoButton: Yes for a question.
  QMessageBox::StandardButton Default = QMessageBox::NoButton;
  // A check box under the text, when given: its caption, and the state it
  // starts with and is left in.
  QString CheckBox = {};
  bool* Checked = nullptr;
  // Where the button pressed goes, for a question with more than two answers. A
  // presenter answering false may set it (No); left alone it is Cancel.
  QMessageBox::StandardButton* Answer = nullptr;
};

// Returns true for Yes (questions) or when the box was closed (messages).
using MessagePresenter = std::function<bool(QWidget* parent, const MessageRequest&)>;
// An empty presenter restores the real message boxes.
void SetMessagePresenter(MessagePresenter presenter);
// Whether a presenter stands in for the real message boxes (other modal windows
// then report through it too).
bool MessagePresenterReplaced();

void ShowError(QWidget* parent, const QString& title, const QString& text);
void ShowWarning(QWidget* parent, const QString& title, const QString& text);
bool AskYesNo(QWidget* parent, const QString& title, const QString& text);
// A question before a step that destroys data: No is the default, Escape answers No.
bool AskBeforeDestroying(QWidget* parent, const QString& title, const QString& text);
// The same with a check box; checked holds its state before and after.
bool AskBeforeDestroying(QWidget* parent, const QString& title, const QString& text, const QString& checkBox,
                         bool& checked);
void ShowInformation(QWidget* parent, const QString& title, const QString& text);
// True for Retry.
bool AskRetryCancel(QWidget* parent, const QString& title, const QString& text);
// Yes, No and Cancel before a choice whose one answer destroys data: Cancel is
// the default and what Escape and closing the box give.
QMessageBox::StandardButton AskYesNoCancel(QWidget* parent, const QString& title, const QString& text);
// A warning with OK and Cancel before a destructive step: true for OK; Cancel
// is the default.
bool AskOkCancel(QWidget* parent, const QString& title, const QString& text);

}  // namespace vel::ui
