#pragma once
// The image file a write reads: a plain image from its data offset on, a
// compressed one (.gz, .xz, .zst, .bz2) unpacked on the fly, or the disk a
// virtual-disk or split image holds. Both front ends
// open it here, and hand Error to the engine so that a damaged or cut-short
// file stops the write with a line naming it.
#include <memory>
#include <string>

#include "capture/CompressedImage.h"
#include "capture/DriveJobs.h"
#include "drives/SectorStreams.h"

namespace vel {

class tqWriteImage {
public:
  tqWriteImage() = default;
  ~tqWriteImage();
  tqWriteImage(const tqWriteImage&) = delete;
  tqWriteImage& operator=(const tqWriteImage&) = delete;

  // False with error set ("cannot open disk.img.xz: ...").
  bool Open(const std::string& path, const tqWriteSource& source, std::string& error);
  tqInputStream& Stream() { return *m_stream; }
  // The line naming the file once its data could not be read to the end; empty while it reads well.
  std::string Error() const;

private:
  std::string m_path;
  int m_fd = -1;
  TCompression m_kind = TCompression::None;
  std::unique_ptr<tqInputStream> m_stream;
  tqFdInputStream* m_plain = nullptr;
  tqDecompressingStream* m_compressed = nullptr;
  class velDiskStream;
  velDiskStream* m_disk = nullptr;
};

}  // namespace vel
