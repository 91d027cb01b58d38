/*
 * Routes an image's loading events to the progress window through a global binder, which fills in
 * the callbacks of each image it is given.
 */
#include "ui/ImageEventHandler.h"

#include "extract/fm_OverwritePrompt.h"
#include "image/FileFormats.h"
#include "ui/fm_OpenProgress.h"

namespace vel::ui {

TDiskImageEventHandler::TDiskImageEventHandler(TfmOpenProgress& progress, TfmOverwritePrompt& overwrite)
    : m_progress(progress), m_overwrite(overwrite) {
  SetImageEventBinder([this](velDiskImage& image) {
    image.OnLoadBegin = [this](velDiskImage&, const std::string& fileName, int kind, bool reload) {
      m_progress.Begin(fileName, kind, reload);
    };
    image.OnLoadStage = [this](velDiskImage&, bool& abort, int stage, velDiskImageFile* folder) {
      // Abort is only ever raised here, so a true already set by the caller survives.
      if (m_progress.Stage(stage, folder)) abort = true;
    };
    image.OnLoadEnd = [this](velDiskImage&) { m_progress.Finish(true); };
    image.OnOverwrite = [this](velDiskImage&, const std::string& fileName, OverwriteAnswer& answer) {
      answer = m_overwrite.AskOverwrite(fileName);
    };
  });
}

// The binder captures this, so it must go before the object does.
TDiskImageEventHandler::~TDiskImageEventHandler() { SetImageEventBinder({}); }

}  // namespace vel::ui
