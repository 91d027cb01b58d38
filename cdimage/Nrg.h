#pragma once
// NRG images: the disc's sectors as the writer laid them out, then chunks that
// describe them (cue points, each session's tracks), found through a footer at
// the file's end: "NER5" with an 8-byte offset of the first chunk, or "NERO" with
// a 4-byte one. Numbers are big-endian.
#include <memory>
#include <optional>
#include <string>

#include "cdimage/Disc.h"

namespace vel {

// The disc of an NRG file, or nullopt when the file has no chunk list Vellicor
// can follow (such a file is still read as before: an ISO volume at 307200).
std::optional<CdOpenResult> OpenNrg(const std::shared_ptr<velByteSource>& file, const std::string& name);

}  // namespace vel
