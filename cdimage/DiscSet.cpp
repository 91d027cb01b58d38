#include "cdimage/DiscSet.h"

#include "cdimage/Chd.h"
#include "cdimage/CueSheet.h"
#include "cdimage/SetFiles.h"
#include "cdimage/TrackSource.h"
#include "cdimage/TrackTree.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return PrintableName(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<CdOpenResult> OpenDiscSet(const std::string& fileName, const std::shared_ptr<velByteSource>& outer) {
  const std::string ext = LowerExtension(fileName);
  if (ext == ".cue") return OpenCueSheet(fileName);
  if (outer && IsChd(*outer)) return OpenChd(outer, BaseName(fileName));
  return std::nullopt;
}

}  // namespace vel
