#include "gui/main/ImageEventHandler.h"

#include "gui/extract/fm_ExtractForm.h"
#include "gui/extract/fm_OverwritePrompt.h"
#include "gui/main/fm_OpenProgress.h"
#include "image/FileFormats.h"

namespace vel::ui {

TDiskImageEventHandler::TDiskImageEventHandler(TfmOpenProgress& progress, TfmExtractForm& extract,
                                               TfmOverwritePrompt& overwrite)
    : m_progress(progress), m_extract(extract), m_overwrite(overwrite) {
  SetImageEventBinder([this](velDiskImage& image) {
    image.OnLoadBegin = [this](velDiskImage&, const std::string& fileName, TDriveKind kind, bool reload) {
      m_progress.Begin(fileName, kind, reload);
    };
    image.OnLoadStage = [this](velDiskImage&, bool& abort, LoadStage stage, velDiskImageFile* folder) {
      if (m_progress.Stage(stage, folder)) abort = true;
    };
    image.OnLoadEnd = [this](velDiskImage&) { m_progress.Finish(true); };
    image.OnExtractBegin = [this](velDiskImage&, std::int32_t, std::int64_t totalBytes) {
      m_extract.HandleExtractBegin(totalBytes);
    };
    image.OnExtractNotify = [this](velDiskImage&, ExtractNotifyKind kind, const std::string& path, std::uint32_t value,
                                   bool& abort) {
      if (m_extract.HandleExtractNotify(kind, path, value)) abort = true;
    };
    image.OnExtractEnd = [this](velDiskImage&) { m_extract.HandleExtractEnd(); };
    image.OnOverwrite = [this](velDiskImage&, const std::string& fileName, OverwriteAnswer& answer) {
      answer = m_overwrite.AskOverwrite(fileName);
    };
  });
}

TDiskImageEventHandler::~TDiskImageEventHandler() { SetImageEventBinder({}); }

}  // namespace vel::ui
