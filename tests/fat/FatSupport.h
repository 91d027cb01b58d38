#pragma once
// FAT test images made by mkfs.fat and mtools at test time, and readers of what
// mdir and vellicor-cli print about them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fat/vel_DiskImageFAT.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageHelpers.h"

namespace vel::test {

// Runs an mtools command on image (its -i option is added) in a UTF-8 locale.
bool Mtools(const std::string& image, const std::string& command);
// mkfs.fat -C image sizeKb with the given options.
bool MakeFat(const std::string& image, const std::string& options, int sizeKb);
// Writes a host file of size bytes (a repeating, position-dependent pattern).
void MakeHostFile(const std::string& path, std::size_t size, std::uint8_t seed = 1);

// What a listing says about one entry; path is "/"-separated below the root.
struct Listed {
  std::string name;
  bool isDir = false;
  std::int64_t size = 0;
  std::string modified;  // "YYYY-MM-DD HH:MM"
};
using Listing = std::map<std::string, Listed>;

// mdir -/ -a of the whole image, without "." and "..".
Listing MdirListing(const std::string& image);
// vellicor-cli ls -R --json of the whole image; exitCode receives its exit code.
Listing CliListing(const std::string& image, int* exitCode = nullptr);

// Opens an image the way the program does; null when it is not a FAT image.
std::unique_ptr<velDiskImageFAT> OpenFat(const std::string& image);
// The file's bytes as ExtractToStream gives them; ok false when it failed.
std::vector<std::uint8_t> Extract(velDiskImageFAT& image, velDiskImageFile& entry, bool* ok = nullptr);
velDiskImageFile* Find(velDiskImage& image, const std::u16string& path);

}  // namespace vel::test
