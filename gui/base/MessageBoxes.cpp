/*
 * Each helper packs its texts, icon and buttons into a MessageRequest for Present, which hands it
 * to the replacement presenter if one is set and otherwise runs a modal QMessageBox. The
 * replacement lives in one static, so setting it affects every later call. The reply is a bool;
 * the check box state and the exact button travel back through the request's pointers.
 */
#include "gui/base/MessageBoxes.h"

#include <QCheckBox>

namespace vel::ui {
namespace {

// Created empty on the first call, so its use does not depend on the order in which static objects
// are initialised.
MessagePresenter& Presenter() {
  static MessagePresenter presenter;
  return presenter;
}

bool Present(QWidget* parent, const MessageRequest& request) {
  // A replacement gets the request whole, so writing through Checked and Answer is then left to
  // it.
  if (Presenter()) return Presenter()(parent, request);
  QMessageBox::StandardButtons buttons = request.Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
  if (request.Buttons) buttons = request.Buttons;
  QMessageBox box(request.Icon, request.Title, request.Text, buttons, parent);
  box.setTextFormat(Qt::PlainText);  // names from an image are never markup
  // The default is made the escape button too, so Enter and Escape agree: both give No in
  // AskBeforeDestroying.
  if (request.Default != QMessageBox::NoButton) {
    box.setDefaultButton(request.Default);
    box.setEscapeButton(request.Default);
  } else if (request.Question && !request.Buttons) {
    box.setDefaultButton(QMessageBox::Yes);
  }
  QCheckBox* check = nullptr;
  if (request.Checked) {
    check = new QCheckBox(request.CheckBox, &box);
    check->setObjectName("MessageCheckBox");
    check->setChecked(*request.Checked);
    box.setCheckBox(check);
  }
  const int answer = box.exec();
  // Copied back whichever button was pressed, so a changed tick is kept even after No. The box
  // owns the check box, so it is read before the return destroys both.
  if (check) *request.Checked = check->isChecked();
  if (request.Answer) *request.Answer = QMessageBox::StandardButton(answer);
  // Only No and Cancel count as refusal; Ok, Yes and Retry all give true.
  return answer != QMessageBox::No && answer != QMessageBox::Cancel;
}

}  // namespace

void SetMessagePresenter(MessagePresenter presenter) { Presenter() = std::move(presenter); }

bool MessagePresenterReplaced() { return bool(Presenter()); }

void ShowError(QWidget* parent, const QString& title, const QString& text) {
  Present(parent, {title, text, QMessageBox::Critical, false});
}

void ShowWarning(QWidget* parent, const QString& title, const QString& text) {
  Present(parent, {title, text, QMessageBox::Warning, false});
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  return Present(parent, {title, text, QMessageBox::Question, true});
}

bool AskBeforeDestroying(QWidget* parent, const QString& title, const QString& text) {
  return Present(parent, {title, text, QMessageBox::Question, true, {}, QMessageBox::No});
}

bool AskBeforeDestroying(QWidget* parent, const QString& title, const QString& text, const QString& checkBox,
                         bool& checked) {
  MessageRequest request{title, text, QMessageBox::Question, true, {}, QMessageBox::No};
  request.CheckBox = checkBox;
  request.Checked = &checked;
  return Present(parent, request);
}

void ShowInformation(QWidget* parent, const QString& title, const QString& text) {
  Present(parent, {title, text, QMessageBox::Information, false});
}

bool AskRetryCancel(QWidget* parent, const QString& title, const QString& text) {
  return Present(parent, {title, text, QMessageBox::Critical, true, QMessageBox::Retry | QMessageBox::Cancel});
}

QMessageBox::StandardButton AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::StandardButton answer = QMessageBox::Cancel;
  MessageRequest request{title,
                         text,
                         QMessageBox::Question,
                         true,
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                         QMessageBox::Cancel};
  request.Answer = &answer;
  // True is taken as Yes. On false the stored button tells No from Cancel, and starting at Cancel
  // covers a presenter that leaves Answer alone.
  if (Present(parent, request)) return QMessageBox::Yes;
  return answer == QMessageBox::No ? QMessageBox::No : QMessageBox::Cancel;
}

bool AskOkCancel(QWidget* parent, const QString& title, const QString& text) {
  return Present(parent,
                 {title, text, QMessageBox::Warning, true, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel});
}

}  // namespace vel::ui
