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

std::unique_ptr<velDiskImage> OpenDiscImage(std::shared_ptr<const velCdDisc> disc, const std::string& fileName,
                                            std::string_view preferredView) {
  const CdTrack* data = disc->DataTrack();
  if (data) {
    auto source = std::make_shared<velCdDataSource>(disc, *data, true);
    for (std::uint8_t kind : {FileSystemCd, FileSystemUdf}) {
      std::unique_ptr<velDiskImage> image = MakeReader(kind);
      if (!image) continue;
      image->Container = source;
      image->SectorStride = 2048;
      image->DataOffset = 0;
      image->PreferredNameView = preferredView;
      image->Open(fileName);
      if (image->IsOpen) {
        image->FormatName = disc->Format;
        return image;
      }
    }
  }
  // An audio CD, or a data track no reader takes up: its tracks can still be had.
  auto image = std::make_unique<velDiskImageTracks>(disc);
  if (!disc->Files.empty()) image->Container = disc->Files.front().Source;
  image->Open(fileName);
  image->FormatName = disc->Format;
  return image;
}

}  // namespace vel
