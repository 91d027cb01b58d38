#include "gui/base/SaveDialog.h"

#include <QFileDialog>

namespace vel::ui {
namespace {

SaveDialogPresenter& SavePresenter() {
  static SaveDialogPresenter presenter;
  return presenter;
}

}  // namespace

void SetSaveDialogPresenter(SaveDialogPresenter presenter) { SavePresenter() = std::move(presenter); }

QString RunSaveDialog(QWidget* parent, const QString& title, const QString& filter, const QString& file) {
  if (SavePresenter()) return SavePresenter()(parent, title, filter, file);
  QFileDialog dialog(parent, title, file, filter);
  dialog.setObjectName("SaveDiskDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (!file.isEmpty()) dialog.selectFile(file);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace vel::ui
