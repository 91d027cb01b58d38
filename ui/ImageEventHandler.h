#pragma once
// The desktop program's global image event handler: every image made by
// OpenDiskImage gets its loading events bound to the loading window.
namespace vel::ui {

class TfmOpenProgress;

class TDiskImageEventHandler {
public:
  // Installs itself as the image event binder; uninstalls on destruction.
  explicit TDiskImageEventHandler(TfmOpenProgress& progress);
  ~TDiskImageEventHandler();
  TDiskImageEventHandler(const TDiskImageEventHandler&) = delete;
  TDiskImageEventHandler& operator=(const TDiskImageEventHandler&) = delete;

private:
  TfmOpenProgress& m_progress;
};

}  // namespace vel::ui
