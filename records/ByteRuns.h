#pragma once
// Where each file's bytes lie in the image file, from the areas its reader lists:
// the byte runs that DFXML records and that a lab reads back to check a file.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vel {

class velDiskImage;
class velDiskImageFile;

struct TByteRun {
  std::int64_t FileOffset = 0;  // where in the file's data the run begins
  std::int64_t FsOffset = 0;    // where in the volume (user-data bytes from its sector 0)
  std::int64_t ImgOffset = 0;   // where in the image (the disk a container holds, or the file)
  std::int64_t Length = 0;
};

using TByteRunMap = std::unordered_map<const velDiskImageFile*, std::vector<TByteRun>>;

// Every file's and folder's runs, in data order; false when the reader cannot
// list its areas (the map is then empty). Runs are listed only where the bytes of
// the image are the file's own: an entry stored compressed gets none.
bool CollectByteRuns(velDiskImage& image, TByteRunMap& runs);

}  // namespace vel
