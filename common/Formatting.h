#pragma once
// The texts every window and the CLI use for sizes, counts, durations and dates.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace vel {

// 1234567 with " " gives "1 234 567".
std::string GroupDigits(std::int64_t value, std::string_view separator);
// "0 bytes", "1 byte", "1.5 KB", "999.99 KB", "1 MB"; with addExact and at least
// 1024 bytes, " (1 536 bytes)" follows.
std::string FormatSize(double bytes, bool addExact = false);
// A span in days as "%d seconds", "%d minutes", "%d hours" or "%d hours and %d minutes".
std::string FormatDuration(double days);
// A 17-byte ISO 9660 volume descriptor date: date text, "" or "invalid date".
std::string FormatIsoDateTime(std::string_view field17);
// The user's short date and long time, the time left out at exactly midnight.
std::string FormatLocalDateTime(TDateTime value);
// Free bytes available to the user on the file system holding path; 0 on failure.
std::uint64_t GetFreeSpace(const std::string& path);

}  // namespace vel
