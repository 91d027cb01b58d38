#pragma once
// FAT12, FAT16 and FAT32 volumes.
#include "image/vel_DiskImage.h"

namespace vel {

// TODO: the FAT reader (boot sector, allocation table, folder tree, file data).
class velDiskImageFAT : public velDiskImage {
public:
  velDiskImageFAT() = default;
  void Open(const std::string& fileName) override {
    velDiskImage::Open(fileName);
    if (IsOpen) LoadTree();
  }
};

}  // namespace vel
