#pragma once
// Cue sheets: the text that lays a disc's tracks over one or more files.
#include <string>
#include <string_view>

#include "cdimage/Disc.h"
#include "cdimage/SetFiles.h"

namespace vel {

// Sheets are small; a longer file is no cue sheet.
constexpr std::size_t kMaxCueSheetBytes = 1 << 20;

// The disc the sheet describes, its files opened through open.
CdOpenResult ParseCueSheet(std::string_view text, const CdFileOpener& open);
// The sheet at path with its files beside it.
CdOpenResult OpenCueSheet(const std::string& path);
// Reads a small text file whole (at most limit bytes); false when it is larger or unreadable.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text);

}  // namespace vel
