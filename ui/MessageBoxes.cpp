/*
 * Funnels errors, warnings and questions through one function, which hands them to the installed
 * presenter if there is one and otherwise runs a modal Qt box.
 */
#include "ui/MessageBoxes.h"

namespace vel::ui {
namespace {

// Built on first call, so it is ready even during static initialisation elsewhere.
MessagePresenter& Presenter() {
  static MessagePresenter presenter;
  return presenter;
}

bool Present(QWidget* parent, const MessageRequest& request) {
  if (Presenter()) return Presenter()(parent, request);
  QMessageBox box(request.Icon, request.Title, request.Text,
                  request.Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // names from an image are never markup
  if (request.Question) box.setDefaultButton(QMessageBox::Yes);
  // Ok and Yes both give true; Escape on a question counts as No and gives false.
  return box.exec() != QMessageBox::No;
}

}  // namespace

// Passing an empty presenter brings the Qt box back.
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

}  // namespace vel::ui
