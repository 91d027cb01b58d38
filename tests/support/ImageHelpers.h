#pragma once
// Opening an image the way the programs do, as the reader a test expects, and the
// entry helpers every format's tests share.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/FileFormats.h"
#include "image/vel_DiskImage.h"

namespace vel::test {

// The image opened by OpenDiskImage (partition 0: the default one; view: the name
// view to show, "" for the format's first), or null when the reader that took it
// is not a T.
template <class T>
std::unique_ptr<T> OpenAs(const std::string& path, std::string_view view = {}) {
  std::unique_ptr<velDiskImage> opened = OpenDiskImage(path, 0, view);
  auto* reader = dynamic_cast<T*>(opened.get());
  if (!reader) return nullptr;
  opened.release();
  return std::unique_ptr<T>(reader);
}

// The entry's bytes as ExtractToStream gives them; ok false when it failed.
std::vector<std::uint8_t> ExtractBytes(velDiskImage& image, velDiskImageFile& entry, bool* ok = nullptr);
// The entry at a "/"-separated UTF-8 path below the current root, or null.
velDiskImageFile* FindPath(velDiskImage& image, const std::string& path);

}  // namespace vel::test
