#pragma once
// The file-system-specific part of `info`: a "fat", "iso", "udf" or "exfat" object in JSON, and the
// matching lines in text.
#include <string>
#include <utility>
#include <vector>

#include "cli/Json.h"
#include "image/vel_DiskImage.h"

namespace vel::cli {

using InfoLines = std::vector<std::pair<std::string, std::string>>;

// Each adds its part when the image is of its kind and does nothing otherwise.
void AddFatInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines);
void AddIsoInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines);
// A "udf" object: revision, identifiers, block size, partitions, counts, damage.
void AddUdfInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines);
void AddExfatInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines);
// The partitions of a partitioned disk image.
void AddPartitionInfo(velDiskImage& image, JsonWriter* json, InfoLines* lines);

// Prints facts: each fact with a key into json, each fact with a label into lines.
void AddFacts(const TFacts& facts, JsonWriter* json, InfoLines* lines);
// The problems of the volume: a "problems" array of {where, what, why} in JSON,
// one "<Where> problem" line each in text.
void AddProblems(const velDiskImage& image, JsonWriter* json, InfoLines* lines);

}  // namespace vel::cli
