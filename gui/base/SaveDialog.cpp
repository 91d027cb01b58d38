/*
 * Asks for a file through a modal QFileDialog, or hands the same arguments to a presenter when one
 * is set. Either way the caller gets one path, and the built-in dialogs give an empty one when
 * cancelled.
 */
#include "gui/base/SaveDialog.h"

#include <QFileDialog>

namespace vel::ui {
namespace {

// A function-local static is built on first use, so it is ready whenever a presenter is set. It
// starts empty, which selects the real dialog.
SaveDialogPresenter& SavePresenter() {
  static SaveDialogPresenter presenter;
  return presenter;
}

OpenDialogPresenter& OpenPresenter() {
  static OpenDialogPresenter presenter;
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

void SetOpenDialogPresenter(OpenDialogPresenter presenter) { OpenPresenter() = std::move(presenter); }

QString RunOpenDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& folder) {
  if (OpenPresenter()) return OpenPresenter()(parent, title, filters, folder);
  QFileDialog dialog(parent, title, folder);
  dialog.setObjectName("OpenImageFileDialog");
  // One existing file can be chosen, so front() below is the whole selection.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace vel::ui
