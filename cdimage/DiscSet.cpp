#include "cdimage/DiscSet.h"

#include "cdimage/CueSheet.h"
#include "cdimage/SetFiles.h"
#include "cdimage/TrackSource.h"
#include "cdimage/TrackTree.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {

std::optional<CdOpenResult> OpenDiscSet(const std::string& fileName, const std::shared_ptr<velByteSource>& outer) {
  (void)outer;
  const std::string ext = LowerExtension(fileName);
  if (ext == ".cue") return OpenCueSheet(fileName);
  return std::nullopt;
}

}  // namespace vel
