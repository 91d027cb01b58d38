#pragma once
// The extraction progress window: the file being extracted, a bar over the total
// size, a report of failures, and Cancel. It stays open with "Close" after errors.
#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "image/vel_DiskImage.h"

namespace Ui {
class TfmExtractForm;
}

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace vel::ui {

// Shows the folder in the desktop's file manager; a message when it cannot.
void OpenFolder(QWidget* owner, const QString& folder);

class TfmExtractForm : public QDialog {
  Q_OBJECT
public:
  explicit TfmExtractForm(QWidget* parent = nullptr);
  ~TfmExtractForm() override;

  // The window disabled while this one is shown (the main window).
  void SetMainWindow(QWidget* window) { m_mainWindow = window; }

  void HandleExtractBegin(std::int64_t totalBytes);
  // True when the extraction is to stop.
  bool HandleExtractNotify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value);
  void HandleExtractEnd();

  // Where the files go, named by the outcome and opened by "Open Folder".
  void SetDestination(const QString& folder) { m_destination = folder; }
  QString Destination() const { return m_destination; }
  // What the last extraction did: files written, skipped and failed, or where it stopped.
  QString Outcome() const { return m_outcome; }
  int FilesWritten() const { return m_written; }
  int FilesSkipped() const { return m_skipped; }
  int FilesFailed() const { return m_errorCount; }

  bool Cancelled() const { return m_cancelled; }
  // True from the begin event to the end event of an extraction.
  bool Running() const { return m_running; }
  // Stops the running extraction at its next step, without a question.
  void Stop() { m_cancelled = true; }
  // Asks as Cancel does; true when the extraction is stopping.
  bool AskStop();
  QStringList ReportLines() const;
  void SetDetailsVisible(bool show);
  // Cuts off the button row (Details, Cancel) while on: a drop's extraction cannot be stopped.
  void HideButtons(bool on);

public slots:
  void CancelBtnClick();

signals:
  // An extraction ended; outcome is its one-line summary.
  void ExtractionEnded(const QString& outcome, const QString& destination);

protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void reject() override;

private:
  void AddReportLine(const QString& text, const QIcon& icon);
  // Shows the counters: the file being extracted and the bar. The engine only
  // counts; the window shows what it counted a few times a second.
  void Repaint();
  QString MakeOutcome() const;
  bool ConfirmCancel();

  std::unique_ptr<Ui::TfmExtractForm> m_ui;
  QWidget* m_mainWindow = nullptr;
  QLabel* m_caption = nullptr;
  QProgressBar* m_bar = nullptr;
  QPushButton* m_details = nullptr;
  QPushButton* m_cancel = nullptr;
  QWidget* m_detailsPanel = nullptr;
  QListWidget* m_report = nullptr;
  bool m_cancelled = false;
  bool m_finished = false;
  bool m_running = false;
  double m_bytesDone = 0;
  double m_bytesTotal = 0;
  std::uint64_t m_fileBytes = 0;
  int m_errorCount = 0;
  int m_written = 0;
  int m_skipped = 0;
  std::string m_currentFile;  // as the last FileBegins named it
  QElapsedTimer m_sinceRepaint;
  QString m_destination;
  QString m_shownFolder;  // the last extraction's destination, for "Open Folder"
  QString m_outcome;
};

}  // namespace vel::ui
