#include "gui/extract/fm_FileExtracting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui_fm_FileExtracting.h"

namespace vel::ui {
namespace {

int g_showDelay = 1000;
// How often the window handles its events while the copy runs; the copy itself
// never waits for the display.
constexpr int kEventsMs = 125;

}  // namespace

TfmFileExtracting::TfmFileExtracting(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmFileExtracting>()) {
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(275, 48);
}

TfmFileExtracting::~TfmFileExtracting() = default;

void TfmFileExtracting::SetShowDelay(int milliseconds) { g_showDelay = milliseconds; }

void TfmFileExtracting::HandleOpenBegin() {
  m_started.start();
  m_lastEvents = -kEventsMs;  // the first event is handled at once
  m_bytes = 0;
  m_stop = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfmFileExtracting::HandleOpenNotify(ExtractNotifyKind kind, std::uint32_t value) {
  if (kind == ExtractNotifyKind::BytesWritten) m_bytes += value;
  if (!m_started.isValid()) return;
  const qint64 now = m_started.elapsed();
  if (now - m_lastEvents < kEventsMs) return;
  m_lastEvents = now;
  if (now > g_showDelay && isHidden()) show();
  QCoreApplication::processEvents();
}

void TfmFileExtracting::HandleOpenEnd() {
  if (isVisible()) hide();
  // A valid timer means that begin pushed a cursor, so an end without a begin pops nothing.
  if (m_started.isValid()) QApplication::restoreOverrideCursor();
  m_started.invalidate();
}

void TfmFileExtracting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ++m_timesShown;
  if (m_mainWindow) m_mainWindow->setEnabled(false);
}

void TfmFileExtracting::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (m_mainWindow) m_mainWindow->setEnabled(true);
}

TfmFileExtracting::Redirect::Redirect(velDiskImage& image, TfmFileExtracting& window)
    : m_image(image),
      m_begin(std::move(image.OnExtractBegin)),
      m_notify(std::move(image.OnExtractNotify)),
      m_end(std::move(image.OnExtractEnd)) {
  // The handlers keep this bare pointer, so the window must outlive the Redirect.
  TfmFileExtracting* w = &window;
  image.OnExtractBegin = [w](velDiskImage&, std::int32_t, std::int64_t) { w->HandleOpenBegin(); };
  image.OnExtractNotify = [w](velDiskImage&, ExtractNotifyKind kind, const std::string&, std::uint32_t value,
                              bool& abort) {
    w->HandleOpenNotify(kind, value);
    if (w->m_stop) abort = true;
  };
  image.OnExtractEnd = [w](velDiskImage&) { w->HandleOpenEnd(); };
}

TfmFileExtracting::Redirect::~Redirect() {
  m_image.OnExtractBegin = std::move(m_begin);
  m_image.OnExtractNotify = std::move(m_notify);
  m_image.OnExtractEnd = std::move(m_end);
}

}  // namespace vel::ui
