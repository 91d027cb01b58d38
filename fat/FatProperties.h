#pragma once
// The rows the image properties window shows for a FAT volume: its boot sector
// field by field (FAT12/16 or FAT32) and the media descriptor line.
#include <array>
#include <cstdint>
#include <string>

#include "fat/FatLayout.h"
#include "image/ImageProperties.h"

namespace vel {

class velDiskImageFAT;

struct FatBootSection {
  std::string Header;  // "FAT12 (Extended Boot) Information", "FAT32 Information"
  bool Extended = false;
  InfoRows Rows;
};

// The media descriptor's name: 0xF0 "3.5" Floppy DS HD (1.44Mb)", FAT32's short
// form "3.5" 1.44Mb"; "Unknown" for any other byte.
std::string FatMediaName(std::uint8_t media, bool fat32);
// The "FAT Media Descriptor:" line: "F0h  - 3.5" Floppy ..." or, on FAT32,
// "F8h  (Hard Disk)".
std::string FatMediaDescriptorRow(std::uint8_t media, bool fat32);

FatBootSection Fat1216Section(const std::array<std::uint8_t, bpb::Size>& boot);
// sectors: the boot sector, the FSInfo sector and the one after it.
FatBootSection Fat32Section(const std::array<std::uint8_t, 3 * bpb::Size>& sectors);
// The section of the image's kind.
FatBootSection FatSection(const velDiskImageFAT& image);
std::uint8_t FatMediaByte(const velDiskImageFAT& image);

}  // namespace vel
