#include "cdimage/DiscSet.h"

#include <sys/stat.h>

#include "cdimage/CdSector.h"
#include "cdimage/Chd.h"
#include "cdimage/CloneCd.h"
#include "cdimage/CueSheet.h"
#include "cdimage/Nrg.h"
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

// Whether one of the set's files is the file at path (the same file, by device and inode).
bool NamesFile(const velCdDisc& disc, const std::string& path) {
  struct stat want {};
  if (::stat(path.c_str(), &want) != 0) return false;
  for (const CdFile& f : disc.Files) {
    struct stat st {};
    const int fd = f.Source ? f.Source->Fd() : -1;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino) return true;
  }
  return false;
}

// A raw image of 2448-byte sectors with no sheet: the sync of a data sector at
// sectors 0, 1 and 16 (where the volume descriptors lie), 2448 bytes apart; one
// data track of the sectors the file holds, their subchannel passed over.
std::optional<CdOpenResult> OpenRawSubchannelImage(const std::shared_ptr<velByteSource>& file,
                                                   const std::string& name) {
  const std::int64_t size = file->Size();
  if (size < 17 * std::int64_t(cd::kRawSubBytes) || size % cd::kRawSubBytes != 0) return std::nullopt;
  std::uint8_t sector[cd::kRawBytes];
  std::uint8_t mode = 0;
  for (std::int64_t s : {0, 1, 16}) {
    if (file->ReadAt(s * cd::kRawSubBytes, sector, sizeof sector) != std::int64_t(sizeof sector) ||
        !cd::HasSync(sector))
      return std::nullopt;
    mode = sector[cd::raw::Mode];
  }
  if (mode != 1 && mode != 2) return std::nullopt;
  auto disc = std::make_shared<velCdDisc>();
  disc->Format = "raw 2448-byte sectors";
  disc->Files.push_back({name, file});
  CdTrack t;
  t.Number = 1;
  t.Mode = mode == 1 ? CdTrackMode::Mode1_2352 : CdTrackMode::Mode2_2352;
  t.Stride = cd::kRawSubBytes;
  t.Length = t.StoredFrames = std::min<std::int64_t>(size / cd::kRawSubBytes, kMaxCdFrames);
  disc->Tracks.push_back(t);
  return CdOpenResult{disc, {}};
}

}  // namespace

std::optional<CdOpenResult> OpenDiscSet(const std::string& fileName, const std::shared_ptr<velByteSource>& outer) {
  const std::string ext = LowerExtension(fileName);
  if (ext == ".cue") return OpenCueSheet(fileName);
  if (ext == ".ccd") return OpenCloneCd(fileName);
  if (outer && IsChd(*outer)) return OpenChd(outer, BaseName(fileName));
  if (outer)
    if (auto nrg = OpenNrg(outer, BaseName(fileName))) return nrg;
  // The image file of a set picked instead of its sheet: the set it belongs to,
  // when that opens (else the file is read on its own, as before).
  for (const auto& [image, sheet] : {std::pair{".img", ".ccd"}, std::pair{".bin", ".cue"}}) {
    if (ext != image) continue;
    const std::string sibling = SiblingFile(fileName, sheet);
    if (sibling.empty()) continue;
    CdOpenResult set = std::string(sheet) == ".ccd" ? OpenCloneCd(sibling) : OpenCueSheet(sibling);
    if (set.Disc && NamesFile(*set.Disc, fileName)) return set;
  }
  if (outer) return OpenRawSubchannelImage(outer, BaseName(fileName));
  return std::nullopt;
}

}  // namespace vel
