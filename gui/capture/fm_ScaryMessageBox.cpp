/*
 * Builds a modal warning with a Proceed and a Cancel button and reports which was chosen.
 * ConfirmDriveInUse fills in the texts for the drive and mode through Fill, places the box over
 * its parent and runs it. The same object can be asked again, as the labels are set anew on each
 * call.
 */
#include "gui/capture/fm_ScaryMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vel::ui {
namespace {

// Indexed by mode: the capture text is at 0 and the write text at 1, matching the values of Mode.
// Keep the two in step.
constexpr const char* kModeTexts[] = {
    "Please ensure that this drive is not in use by other applications.\n"
    "Capturing an image of a disk that is used by other processes\n"
    "or by the operating system may lead to unpredictable results.",
    "Please ensure that this drive is not in use by other applications.\n"
    "Writing an image to a disk that is used by other processes\n"
    "or by the operating system may lead to unpredictable results.",
};

}  // namespace

TfmScaryMessageBox::TfmScaryMessageBox(QWidget* parent) : QDialog(parent) {
  setObjectName("TfmScaryMessageBox");
  setWindowTitle("Warning");
  // With CustomizeWindowHint only the listed parts of the frame appear, so there is no close
  // button; Escape still rejects the dialog.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_image = new QLabel(this);
  m_image->setObjectName("Image1");
  QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // A style may have no warning picture; the application's icon then takes its place.
  if (warning.isNull()) warning = QApplication::windowIcon();
  m_image->setPixmap(warning.pixmap(32, 32));
  m_title = new QLabel(this);
  m_title->setObjectName("Label2");
  // Plain text keeps Qt from reading characters of the drive text as markup.
  m_title->setTextFormat(Qt::PlainText);
  QFont bold = m_title->font();
  bold.setBold(true);
  m_title->setFont(bold);
  m_text = new QLabel(this);
  m_text->setObjectName("Label1");
  m_text->setTextFormat(Qt::PlainText);
  m_text->setWordWrap(true);
  m_proceed = new QPushButton("Proceed", this);
  m_proceed->setObjectName("Button1");
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then take
  // over Enter from Cancel.
  m_proceed->setAutoDefault(false);
  // Cancel is the default: Enter pressed by habit never goes on to touch the drive.
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setObjectName("Button2");
  m_cancel->setDefault(true);
  connect(m_proceed, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* texts = new QVBoxLayout;
  texts->addWidget(m_title);
  texts->addWidget(m_text);
  auto* top = new QHBoxLayout;
  top->addWidget(m_image, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_proceed);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // Ties the window to the size its layout asks for, so it follows the length of the texts and the
  // user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Any mode other than WriteMode gets the capture text. The focus returns to Cancel each time,
// because it may have been left on Proceed by an earlier showing.
void TfmScaryMessageBox::Fill(const QString& driveText, int mode) {
  m_title->setText(QStringLiteral("Warning: Drive %1 may be in use by other processes").arg(driveText));
  m_text->setText(kModeTexts[mode == WriteMode ? 1 : 0]);
  m_cancel->setFocus();
}

bool TfmScaryMessageBox::ConfirmDriveInUse(const QString& driveText, int mode) {
  Fill(driveText, mode);
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  return exec() == QDialog::Accepted;
}

}  // namespace vel::ui
