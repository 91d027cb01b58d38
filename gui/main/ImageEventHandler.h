#pragma once
// The desktop program's global image event handler: every image made by
// OpenDiskImage gets its loading events bound to the loading window and its
// extraction events to the progress window and the overwrite prompt.
namespace vel::ui {

class TfmOpenProgress;
class TfmExtractForm;
class TfmOverwritePrompt;

class TDiskImageEventHandler {
public:
  // Installs itself as the image event binder; uninstalls on destruction.
  TDiskImageEventHandler(TfmOpenProgress& progress, TfmExtractForm& extract, TfmOverwritePrompt& overwrite);
  ~TDiskImageEventHandler();
  TDiskImageEventHandler(const TDiskImageEventHandler&) = delete;
  TDiskImageEventHandler& operator=(const TDiskImageEventHandler&) = delete;

private:
  TfmOpenProgress& m_progress;
  TfmExtractForm& m_extract;
  TfmOverwritePrompt& m_overwrite;
};

}  // namespace vel::ui
