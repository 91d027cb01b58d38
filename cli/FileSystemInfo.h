#pragma once
// The parts of `info` beside the image's own lines: the printer of facts, and the
// containers a disk was found in.
#include <string>
#include <utility>
#include <vector>

#include "cli/Json.h"
#include "image/vel_DiskImage.h"

namespace vel::cli {

using InfoLines = std::vector<std::pair<std::string, std::string>>;

// Prints facts: each fact with a key into json, each fact with a label into lines.
void AddFacts(const TFacts& facts, JsonWriter* json, InfoLines* lines);
// The containers the disk was found in (a "containers" array in JSON), and
// whether any of them noted problems.
void AddContainerInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines);
bool HasContainerProblems(const velDiskImage& image);

}  // namespace vel::cli
