#pragma once
// CD image sets made at test time: an ISO of genisoimage wrapped in raw sectors
// with real sync, headers, EDC and ECC (tests/fixtures/make-cd-set.py).
#include <memory>
#include <string>
#include <vector>

#include "image/vel_DiskImage.h"

namespace vel::test {

// A small source tree: a.txt and b.bin (100,000 bytes) in src/ of folder.
std::string MakeCdSource(const std::string& folder);
// genisoimage of src into iso; startLba > 0 masters it for that disc address.
void MakeCdIso(const std::string& src, const std::string& iso, int startLba = 0);
// Runs make-cd-set.py: the set of layout around iso in out.
void MakeCdSet(const std::string& layout, const std::string& iso, const std::string& out, int audioFrames = 300);
// The image of a set's file, opened as a user would double-click it.
std::unique_ptr<velDiskImage> OpenSet(const std::string& path, std::string_view view = {},
                                      std::string* error = nullptr);
// The bytes of the entry at path ("\"-separated) of the current view; ok: whether all could be read.
std::vector<std::uint8_t> EntryBytes(velDiskImage& image, const std::u16string& path, bool* ok = nullptr);

}  // namespace vel::test
