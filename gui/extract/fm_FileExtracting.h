#pragma once
// The small "please wait" window of a file opened in place or with a chosen
// program. The copy into the temporary folder cannot be cancelled; the window
// appears only when it takes longer than a second.
#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <memory>

#include "image/vel_DiskImage.h"

namespace Ui {
class TfmFileExtracting;
}

namespace vel::ui {

class TfmFileExtracting : public QDialog {
  Q_OBJECT
public:
  explicit TfmFileExtracting(QWidget* parent = nullptr);
  ~TfmFileExtracting() override;

  // The window disabled while this one is shown (the main window).
  void SetMainWindow(QWidget* window) { m_mainWindow = window; }
  // How long a copy runs before the window shows (tests shorten it).
  static void SetShowDelay(int milliseconds);

  void HandleOpenBegin();
  void HandleOpenNotify(ExtractNotifyKind kind, std::uint32_t value);
  void HandleOpenEnd();

  std::uint64_t BytesWritten() const { return m_bytes; }
  // How many times the window was shown since it was made.
  int TimesShown() const { return m_timesShown; }
  bool Running() const { return m_started.isValid(); }
  // Stops the running extraction at its next step.
  void Stop() { m_stop = true; }

  // Points the image's three extraction events at this window until restored.
  class Redirect {
  public:
    Redirect(velDiskImage& image, TfmFileExtracting& window);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

  private:
    velDiskImage& m_image;
    decltype(velDiskImage::OnExtractBegin) m_begin;
    decltype(velDiskImage::OnExtractNotify) m_notify;
    decltype(velDiskImage::OnExtractEnd) m_end;
  };

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void reject() override {}  // Esc does not stop the copy

private:
  std::unique_ptr<Ui::TfmFileExtracting> m_ui;
  QWidget* m_mainWindow = nullptr;
  QElapsedTimer m_started;
  std::uint64_t m_bytes = 0;
  qint64 m_lastEvents = 0;  // ms after the start when events were last handled
  int m_timesShown = 0;
  bool m_stop = false;
};

}  // namespace vel::ui
