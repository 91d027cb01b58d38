#pragma once
// Freedesktop key files (mimeapps.list, desktop entries): "[Group]" headers and
// "key=value" lines. Only the line asked about changes; comments, other groups
// and other keys are written back as they were.
#include <map>
#include <optional>
#include <string>

namespace vel {

// The value of key in group; blanks around key and value are dropped.
std::optional<std::string> ReadKeyFileValue(const std::string& path, const std::string& group, const std::string& key);
// Every key of one group with its value, the first line winning where a key
// repeats; localised keys ("Name[de]") are left out.
std::map<std::string, std::string> ReadKeyFileGroup(const std::string& path, const std::string& group);
// Sets (or with none, removes) one value; the file and its folders are made when
// missing, and replaced whole through a temporary file. False when it cannot be written.
bool WriteKeyFileValue(const std::string& path, const std::string& group, const std::string& key,
                       const std::optional<std::string>& value);
// Writes text to path through a temporary file beside it; false on failure. A
// symbolic link is written through: the file it points at is replaced.
bool ReplaceFile(const std::string& path, const std::string& text);

}  // namespace vel
