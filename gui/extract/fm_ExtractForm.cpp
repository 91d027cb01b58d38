#include "gui/extract/fm_ExtractForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/base/MessageBoxes.h"

namespace vel::ui {
namespace {

constexpr int kCaptionWidth = 300;  // pixels

// The last component of an image path ("\"-separated; a trailing one is ignored).
QString LastComponent(const std::string& path) {
  QString p = QString::fromStdString(path);
  while (p.endsWith('\\') || p.endsWith('/')) p.chop(1);
  const qsizetype cut = std::max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  return p.mid(cut + 1);
}

// The low byte of an ExtractError value is the code; the bits above it carry errno.
QString ErrorLine(std::uint32_t value, const QString& name) {
  switch (value & 0xFF) {
    case CannotCreateFile: return QStringLiteral("Error creating file %1").arg(name);
    case CannotCreateFolder: return QStringLiteral("Error creating folder %1").arg(name);
    case CannotReadData: return QStringLiteral("Error extracting file %1").arg(name);
    case CannotWriteData: return QStringLiteral("Error writing file %1").arg(name);
    default: return {};
  }
}

}  // namespace

TfmExtractForm::TfmExtractForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TfmExtractForm");
  setWindowTitle("Extracting...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumWidth(339);

  m_caption = new QLabel("Extracting", this);
  m_caption->setObjectName("ExtractCaption");
  m_caption->setTextFormat(Qt::PlainText);
  m_bar = new QProgressBar(this);
  m_bar->setObjectName("ProgressBar");
  m_bar->setRange(0, 100);
  m_bar->setAccessibleName("Progress");
  m_details = new QPushButton("Details >>", this);
  m_details->setObjectName("DetailsBtn");
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setObjectName("CancelBtn");
  m_cancel->setDefault(true);
  connect(m_details, &QPushButton::clicked, this, [this] { SetDetailsVisible(m_detailsPanel->isHidden()); });
  connect(m_cancel, &QPushButton::clicked, this, &TfmExtractForm::CancelBtnClick);

  m_detailsPanel = new QWidget(this);
  m_detailsPanel->setObjectName("DetailsPanel");
  auto* reportLabel = new QLabel("Report:", m_detailsPanel);
  m_report = new QListWidget(m_detailsPanel);
  m_report->setObjectName("ReportBox");
  m_report->setAccessibleName("Report");
  m_report->setSelectionMode(QAbstractItemView::NoSelection);
  auto* panel = new QVBoxLayout(m_detailsPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(reportLabel);
  panel->addWidget(m_report);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_details);
  buttons->addStretch(1);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_caption);
  layout->addWidget(m_bar);
  layout->addLayout(buttons);
  layout->addWidget(m_detailsPanel);
  m_detailsPanel->hide();
}

void TfmExtractForm::HandleExtractBegin(std::int64_t totalBytes) {
  m_cancelled = m_finished = false;
  m_bytesDone = 0;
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

bool TfmExtractForm::HandleExtractNotify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value) {
  switch (kind) {
    case ExtractNotifyKind::FileBegins:
      // A long name is shortened in the middle so the window keeps its width.
      m_caption->setText(m_caption->fontMetrics().elidedText(QStringLiteral("Extracting %1").arg(LastComponent(path)),
                                                             Qt::ElideMiddle, kCaptionWidth));
      m_fileBytes = 0;
      break;
    case ExtractNotifyKind::BytesWritten:
      m_bytesDone += value;
      m_fileBytes += value;
      ShowBar();
      break;
    case ExtractNotifyKind::BytesSkipped:
      m_bytesDone += double(value) - double(m_fileBytes);
      ShowBar();
      break;
    case ExtractNotifyKind::ExtractError:
      AddReportLine(ErrorLine(value, LastComponent(path)), {});
      ++m_errorCount;
      SetDetailsVisible(true);
      break;
    default: break;
  }
  QCoreApplication::processEvents();
  return m_cancelled;
}

void TfmExtractForm::ShowBar() {
  if (m_bytesTotal <= 0) return;
  m_bar->setValue(int(std::clamp(m_bytesDone / m_bytesTotal * 100, 0.0, 100.0)));
}

void TfmExtractForm::HandleExtractEnd() {
  m_finished = true;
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
  auto* line = new QListWidgetItem(icon.isNull() ? blank : icon, text, m_report);
  m_report->setCurrentItem(line);
}

QStringList TfmExtractForm::ReportLines() const {
  QStringList lines;
  for (int i = 0; i < m_report->count(); ++i) lines << m_report->item(i)->text();
  return lines;
}

void TfmExtractForm::SetDetailsVisible(bool show) {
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

void TfmExtractForm::CancelBtnClick() {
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
  if (m_cancelled || m_finished || m_cancel->text() == "Close" || ConfirmCancel()) {
    if (!m_finished) m_cancelled = true;
    event->accept();
  } else {
    event->ignore();
  }
}

void TfmExtractForm::reject() { close(); }

void TfmExtractForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (m_mainWindow) m_mainWindow->setEnabled(true);
}

}  // namespace vel::ui
