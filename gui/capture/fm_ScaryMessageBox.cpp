/*
 * Asks for a go-ahead before a drive that may be in use is touched. ConfirmDriveInUse fills in the
 * texts for the drive and mode, centres the window over its parent and blocks until one of the two
 * buttons, or Escape, ends it.
 */
#include "gui/capture/fm_ScaryMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui_fm_ScaryMessageBox.h"

namespace vel::ui {
namespace {

// Indexed by Mode: the capture text must stay first and the write text second.
constexpr const char* kModeTexts[] = {
    "Please ensure that this drive is not in use by other applications.\n"
    "Capturing an image of a disk that is used by other processes\n"
    "or by the operating system may lead to unpredictable results.",
    "Please ensure that this drive is not in use by other applications.\n"
    "Writing an image to a disk that is used by other processes\n"
    "or by the operating system may lead to unpredictable results.",
};

}  // namespace

TfmScaryMessageBox::TfmScaryMessageBox(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<::Ui::TfmScaryMessageBox>()) {
  m_ui->setupUi(this);
  // Leaves out the close button hint.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_image = m_ui->Image1;
  m_title = m_ui->Label2;
  m_text = m_ui->Label1;
  m_proceed = m_ui->Button1;
  // Cancel is the default: Enter pressed by habit never goes on to touch the drive.
  m_cancel = m_ui->Button2;
  QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // Falls back to the application's icon when the style has no warning icon.
  if (warning.isNull()) warning = QApplication::windowIcon();
  m_image->setPixmap(warning.pixmap(32, 32));
  connect(m_proceed, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmScaryMessageBox::~TfmScaryMessageBox() = default;

void TfmScaryMessageBox::Fill(const QString& driveText, int mode) {
  m_title->setText(QStringLiteral("Warning: Drive %1 may be in use by other processes").arg(driveText));
  // A mode other than WriteMode gets the capture text, so the index stays within the table.
  m_text->setText(kModeTexts[mode == WriteMode ? 1 : 0]);
  // Repeated on each call, because the dialog can be reused and the focus may have been left on
  // the other button.
  m_cancel->setFocus();
}

bool TfmScaryMessageBox::ConfirmDriveInUse(const QString& driveText, int mode) {
  Fill(driveText, mode);
  // A parent of 800 by 600 at (100, 100) has its centre at (499, 399); a dialog of 400 by 200 then
  // moves to (300, 300).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  return exec() == QDialog::Accepted;
}

}  // namespace vel::ui
