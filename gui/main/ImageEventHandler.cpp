/*
 * Connects images to the program's windows through one binder that fills in an image's callbacks.
 * Loading events go to the progress window, extraction events to the extract window, and overwrite
 * questions to the prompt, whose answer is handed back through a reference. The callbacks hold
 * this object, so it and the three windows must outlive the images bound to them.
 */
#include "gui/main/ImageEventHandler.h"

#include "gui/base/Logging.h"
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
      if (stage != StageFolders) qCDebug(lcImage) << "loading stage" << int(stage);
      // abort is only ever set, not cleared, so a request already made by someone else stays in
      // force.
      if (m_progress.Stage(stage, folder)) abort = true;
    };
    image.OnLoadEnd = [this](velDiskImage&) { m_progress.Finish(true); };
    image.OnExtractBegin = [this](velDiskImage&, std::int32_t, std::int64_t totalBytes) {
      qCInfo(lcExtract) << "extraction of" << totalBytes << "bytes";
      m_extract.HandleExtractBegin(totalBytes);
    };
    image.OnExtractNotify = [this](velDiskImage&, ExtractNotifyKind kind, const std::string& path, std::uint32_t value,
                                   bool& abort) {
      if (kind == ExtractNotifyKind::ExtractError)
        qCWarning(lcExtract) << "failed:" << path.c_str() << "code" << (value & 0xFF) << "errno" << (value >> 8);
      else
        qCDebug(lcExtract) << int(kind) << path.c_str() << value;
      if (m_extract.HandleExtractNotify(kind, path, value)) abort = true;
    };
    image.OnExtractEnd = [this](velDiskImage&) {
      qCInfo(lcExtract) << "extraction ended";
      m_extract.HandleExtractEnd();
    };
    image.OnOverwrite = [this](velDiskImage&, const std::string& fileName, const velDiskImageFile& entry,
                               OverwriteAnswer& answer) { answer = m_overwrite.AskOverwrite(fileName, &entry); };
  });
}

// An empty binder replaces the one that captured this, so images made later do not call into a
// destroyed object.
TDiskImageEventHandler::~TDiskImageEventHandler() { SetImageEventBinder({}); }

}  // namespace vel::ui
