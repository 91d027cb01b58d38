#pragma once
// What vellicor-cli shows of a capture or write: a progress bar with speed and
// time left on a terminal, messages on standard error, and SIGINT, SIGTERM and
// SIGHUP as a confirmed Cancel.
#include <chrono>
#include <functional>
#include <string>

#include "capture/CaptureEngine.h"

namespace vel::cli {

class TransferProgress : public tqTransferListener {
public:
  // The bar is drawn only when enabled (standard error is a terminal and not --quiet).
  explicit TransferProgress(bool enabled);
  ~TransferProgress() override;
  void Attach(tqCaptureEngine& engine) { m_engine = &engine; }
  // The signal that stopped the transfer (caught from construction on); 0 when none.
  int StopSignal() const;
  static std::string SignalName(int signal);

  void TransferStarted(const tqDirectDisk& disk, bool writing) override;
  void ProgressChanged(std::int64_t position, std::int64_t maximum) override;
  void PassChanged(int pass, std::int64_t badSectors) override;
  void LabelsChanged(const std::string& completed, const std::string& speed, const std::string& size) override;
  void ProcessMessages() override;
  void TransferEnded() override;
  void StageChanged(const std::string& caption) override;
  void PhaseChanged(const std::string& phase) override;
  bool RetryNotReady(const std::string& caption, const std::string& text) override;
  void ShowDriveError(const TErrorDesc& desc) override;
  void ShowImageError(const std::string& text) override;
  void LogLineAdded(const std::string& line) override;

  std::string ImagePath;            // named in the image error
  std::function<int()> ImageErrno;  // the image stream's errno when it failed

private:
  void Draw();
  bool m_enabled;
  bool m_drawn = false;
  int m_width = 0;  // of the line drawn
  tqCaptureEngine* m_engine = nullptr;
  std::int64_t m_position = 0, m_maximum = 0;
  int m_pass = 0;  // a capture with a map: its pass and bad sectors so far
  std::int64_t m_badSectors = 0;
  std::string m_remaining, m_speed;  // from the engine's labels
  std::string m_stage;               // "Verifying" once the write is read back
  std::chrono::steady_clock::time_point m_lastDraw{};
};

}  // namespace vel::cli
