/*
 * Shows the progress of an extraction and collects its errors. The extraction calls
 * HandleExtractBegin, then HandleExtractNotify for each event and HandleExtractEnd last.
 * HandleExtractNotify also handles pending window events, so a click on Cancel takes effect inside
 * it and reaches the caller as its return value. m_cancelled, m_running and m_finished carry the
 * state between these calls and the close and cancel handlers. The main window is disabled at the
 * beginning and enabled again whenever this one is hidden.
 */
#include "gui/extract/fm_ExtractForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <cstring>

#include "gui/base/MessageBoxes.h"
#include "ui_fm_ExtractForm.h"

namespace vel::ui {
namespace {

constexpr int kCaptionWidth = 300;  // pixels

// The last component of an image path ("\"-separated; a trailing one is ignored).
QString LastComponent(const std::string& path) {
  QString p = QString::fromStdString(path);
  while (p.endsWith('\\') || p.endsWith('/')) p.chop(1);
  // Either separator counts. With none, cut is -1 and mid(0) returns the whole name: "docs\a.txt"
  // gives "a.txt", and "a.txt" stays as it is.
  const qsizetype cut = std::max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  return p.mid(cut + 1);
}

// The folder holding the path's last component ("" when there is none).
QString ParentFolder(const std::string& path) {
  QString p = QString::fromStdString(path);
  while (p.size() > 1 && (p.endsWith('\\') || p.endsWith('/'))) p.chop(1);
  const qsizetype cut = std::max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  // Three cases: "docs\a.txt" gives "docs", "\a.txt" gives "/" for the root, and "a.txt" gives an
  // empty string, which ErrorLine leaves out.
  return cut > 0 ? p.left(cut) : cut == 0 ? QStringLiteral("/") : QString();
}

// The low byte of an ExtractError value is the code; the bits above it carry errno.
// The line names the item, the folder it was to go into and the system's reason.
QString ErrorLine(std::uint32_t value, const std::string& path) {
  const QString name = LastComponent(path);
  QString line;
  switch (value & 0xFF) {
    case CannotCreateFile: line = QStringLiteral("Error creating file %1").arg(name); break;
    case CannotCreateFolder: line = QStringLiteral("Error creating folder %1").arg(name); break;
    case CannotReadData: line = QStringLiteral("Error extracting file %1").arg(name); break;
    case CannotWriteData: line = QStringLiteral("Error writing file %1").arg(name); break;
    default: return {};
  }
  const QString folder = ParentFolder(path);
  if (!folder.isEmpty()) line += QStringLiteral(" in %1").arg(folder);
  // With errno 13 the value is 13 * 256 plus the code, so the shift returns 13 and strerror
  // supplies the reason. Zero means that no system call failed.
  if (const int error = int(value >> 8))
    line += QStringLiteral(": %1").arg(QString::fromLocal8Bit(std::strerror(error)));
  else if ((value & 0xFF) == CannotReadData)
    line += QStringLiteral(": the image holds no readable data for it");
  return line;
}

}  // namespace

TfmExtractForm::TfmExtractForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmExtractForm>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  m_caption = m_ui->ExtractCaption;
  m_bar = m_ui->ProgressBar;
  m_details = m_ui->DetailsBtn;
  m_cancel = m_ui->CancelBtn;
  m_detailsPanel = m_ui->DetailsPanel;
  m_report = m_ui->ReportBox;
  m_detailsPanel->hide();
  connect(m_details, &QPushButton::clicked, this, [this] { SetDetailsVisible(m_detailsPanel->isHidden()); });
  connect(m_cancel, &QPushButton::clicked, this, &TfmExtractForm::CancelBtnClick);
}

// Defined here, where Ui::TfmExtractForm is complete and the unique_ptr can delete it.
TfmExtractForm::~TfmExtractForm() = default;

// Clears everything a previous extraction left, as the same window is used again. The button's
// text must be set back to "Cancel", because the cancel and close handlers read it as state.
void TfmExtractForm::HandleExtractBegin(std::int64_t totalBytes) {
  m_cancelled = m_finished = false;
  m_running = true;
  m_bytesDone = 0;
  // A negative total counts as 0, and ShowBar then leaves the bar alone.
  m_bytesTotal = double(std::max<std::int64_t>(totalBytes, 0));
  m_fileBytes = 0;
  m_errorCount = 0;
  m_report->clear();
  m_cancel->setText("Cancel");
  m_caption->setText("Extracting");
  m_bar->setValue(0);
  SetDetailsVisible(false);
  if (m_mainWindow) m_mainWindow->setEnabled(false);
  show();
  m_cancel->setFocus();
}

// Returns true once the user has cancelled, which is how the caller learns of it.
bool TfmExtractForm::HandleExtractNotify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value) {
  switch (kind) {
    case ExtractNotifyKind::FileBegins:
      // A long name is shortened in the middle so the window keeps its width.
      m_caption->setText(m_caption->fontMetrics().elidedText(QStringLiteral("Extracting %1").arg(LastComponent(path)),
                                                             Qt::ElideMiddle, kCaptionWidth));
      // Counts the bytes of the current file only, as BytesSkipped needs them.
      m_fileBytes = 0;
      break;
    case ExtractNotifyKind::BytesWritten:
      m_bytesDone += value;
      m_fileBytes += value;
      ShowBar();
      break;
    case ExtractNotifyKind::BytesSkipped:
      // The value stands for the whole file, so what was already counted is taken off: 1000
      // skipped after 400 written adds 600, and the file counts as 1000 in all.
      m_bytesDone += double(value) - double(m_fileBytes);
      ShowBar();
      break;
    case ExtractNotifyKind::ExtractError:
      AddReportLine(ErrorLine(value, path), {});
      ++m_errorCount;
      // Each error opens the details again, even if the user has closed them.
      SetDetailsVisible(true);
      break;
    default: break;
  }
  // Lets the window repaint and a click on Cancel set m_cancelled before it is returned below.
  QCoreApplication::processEvents();
  return m_cancelled;
}

void TfmExtractForm::ShowBar() {
  if (m_bytesTotal <= 0) return;
  // 250 of 1000 bytes give 25. The clamp keeps the bar within 0 to 100 when the bytes reported do
  // not match the announced total.
  m_bar->setValue(int(std::clamp(m_bytesDone / m_bytesTotal * 100, 0.0, 100.0)));
}

// Without errors the window hides itself. With errors the button becomes "Close" and the details
// are opened, so the report can be read.
void TfmExtractForm::HandleExtractEnd() {
  m_finished = true;
  m_running = false;
  // The caption no longer names the last file once the work is over.
  m_caption->setText(m_cancelled    ? QStringLiteral("Cancelled")
                     : m_errorCount ? QStringLiteral("Done with errors")
                                    : QStringLiteral("Done"));
  if (m_errorCount == 0) {
    AddReportLine("Done", style()->standardIcon(QStyle::SP_DialogApplyButton));
    hide();
    return;
  }
  AddReportLine("Done with errors", style()->standardIcon(QStyle::SP_MessageBoxWarning));
  m_cancel->setText("Close");
  SetDetailsVisible(true);
}

void TfmExtractForm::AddReportLine(const QString& text, const QIcon& icon) {
  // Lines without an icon keep the icon's room, so every text starts at one column.
  static const QIcon blank = [] {
    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    return QIcon(empty);
  }();
  // Passing the list as parent appends the item and makes the list its owner, so it is not deleted
  // here.
  auto* line = new QListWidgetItem(icon.isNull() ? blank : icon, text, m_report);
  m_report->setCurrentItem(line);
}

QStringList TfmExtractForm::ReportLines() const {
  QStringList lines;
  for (int i = 0; i < m_report->count(); ++i) lines << m_report->item(i)->text();
  return lines;
}

void TfmExtractForm::SetDetailsVisible(bool show) {
  // isHidden() differs from show exactly when the panel is already in the wanted state, and
  // nothing has to be resized.
  if (m_detailsPanel->isHidden() != show) return;
  m_detailsPanel->setVisible(show);
  m_details->setText(show ? "Details <<" : "Details >>");
  adjustSize();
}

void TfmExtractForm::HideButtons(bool on) {
  m_details->setVisible(!on);
  m_cancel->setVisible(!on);
  adjustSize();
}

bool TfmExtractForm::ConfirmCancel() {
  return AskYesNo(this, windowTitle(), "Are you sure you want to cancel extracting?");
}

// True when the extraction is not running or is already being stopped, so the question is asked at
// most until the first yes. Unlike CancelBtnClick it leaves the window shown.
bool TfmExtractForm::AskStop() {
  if (!m_running || m_cancelled) return true;
  if (!ConfirmCancel()) return false;
  m_cancelled = true;
  return true;
}

void TfmExtractForm::CancelBtnClick() {
  // The button's text decides what a click means. Whoever changes the word "Close" must change it
  // in HandleExtractEnd and closeEvent too.
  if (m_cancel->text() == "Close") {
    hide();
    return;
  }
  if (ConfirmCancel()) {
    m_cancelled = true;
    hide();
  }
}

void TfmExtractForm::closeEvent(QCloseEvent* event) {
  // Without its buttons (a drop's extraction) the window cannot be cancelled either.
  if (m_cancel->isHidden() && !m_finished) {
    event->ignore();
    return;
  }
  // The question comes last in the condition, so it is put only while an extraction can still be
  // stopped.
  if (m_cancelled || m_finished || m_cancel->text() == "Close" || ConfirmCancel()) {
    // Closing an unfinished extraction cancels it; HandleExtractNotify then returns true.
    if (!m_finished) m_cancelled = true;
    event->accept();
  } else {
    event->ignore();
  }
}

// Escape goes through closeEvent this way and gets the same question, instead of hiding the window
// at once.
void TfmExtractForm::reject() { close(); }

// Every way of hiding ends here, whether by Cancel, by closing or by a finished run, so the main
// window cannot stay disabled behind a hidden dialog.
void TfmExtractForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (m_mainWindow) m_mainWindow->setEnabled(true);
}

}  // namespace vel::ui
