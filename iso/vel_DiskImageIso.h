#pragma once
// ISO 9660 volumes with Joliet, Rock Ridge and El Torito.
#include "image/vel_DiskImage.h"

namespace vel {

// TODO: the CD reader (volume descriptors, the three views, file data).
class velDiskImageIso : public velDiskImage {
public:
  velDiskImageIso() = default;
  void Open(const std::string& fileName) override {
    velDiskImage::Open(fileName);
    if (IsOpen) LoadTree();
  }
};

}  // namespace vel
