#pragma once
// Shared by the fuzz targets: the input becomes an image file that is opened,
// loaded and read like any other.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/vel_DiskImage.h"

namespace vel::fuzz {

// A temporary file holding the input, removed when this goes out of scope.
class InputFile {
public:
  InputFile(const std::uint8_t* data, std::size_t size);
  ~InputFile();
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

// Lists the image's areas, byte runs and DFXML records, then reads every file of
// its current tree through ExtractToStream into memory.
void ReadAllFiles(velDiskImage& image);

}  // namespace vel::fuzz
