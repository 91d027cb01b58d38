#include "ui/ImageEventHandler.h"

#include "image/FileFormats.h"
#include "ui/fm_OpenProgress.h"

namespace vel::ui {

TDiskImageEventHandler::TDiskImageEventHandler(TfmOpenProgress& progress) : m_progress(progress) {
  SetImageEventBinder([this](velDiskImage& image) {
    image.OnLoadBegin = [this](velDiskImage&, const std::string& fileName, int kind, bool reload) {
      m_progress.Begin(fileName, kind, reload);
    };
    image.OnLoadStage = [this](velDiskImage&, bool& abort, int stage, velDiskImageFile* folder) {
      if (m_progress.Stage(stage, folder)) abort = true;
    };
    image.OnLoadEnd = [this](velDiskImage&) { m_progress.Finish(true); };
  });
}

TDiskImageEventHandler::~TDiskImageEventHandler() { SetImageEventBinder({}); }

}  // namespace vel::ui
