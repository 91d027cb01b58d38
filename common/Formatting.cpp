/*
 * Turns numbers and dates into display text and asks the file system for its free space. Sizes
 * pick a unit first, then go through FractionText, which hands whole numbers to GroupDigits and
 * truncates the rest. ISO dates are cut into digit groups by ParseGroup, checked by EncodeDateTime
 * and then printed by FormatLocalDateTime, so both kinds of date share one layout. Failures come
 * back as text, an empty string or 0. No state is kept between calls.
 */
#include "common/Formatting.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vel {
namespace {

// The whole part in plain digits, then up to two digits of the shortest decimal form
// of the fraction, truncated.
std::string FractionText(double x) {
  // A whole value shows no decimal point: 1048576 / 1048576 gives "1", not "1.0".
  if (x == std::trunc(x)) return GroupDigits(std::int64_t(std::llround(x)), " ");
  char buffer[64];
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::fixed);
  std::string_view shortest(buffer, std::size_t(res.ptr - buffer));
  const std::size_t dot = shortest.find('.');
  std::string text = x < 0 ? "-" : "";
  text += shortest.substr(0, dot);
  if (dot != std::string_view::npos) {
    text += '.';
    // substr takes what is there, so 1.5 gives one digit. Cutting instead of rounding keeps
    // 999.999 at "999.99", below the next unit.
    text += shortest.substr(dot + 1, 2);
  }
  return text;
}

// Skips leading spaces and stops at the first other non-digit: " 7" gives 7, and a group without
// digits gives 0.
int ParseGroup(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

std::string GroupDigits(std::int64_t value, std::string_view separator) {
  const std::string digits = std::to_string(value);
  std::string out;
  int count = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    out.insert(out.begin(), digits[i]);
    // The test of i keeps a separator from being put in front of the first digit: 123456 becomes
    // "123 456".
    if (++count == 3 && i > 0) {
      out.insert(0, separator);
      count = 0;
    }
  }
  return out;
}

// The unit changes when the number would reach 1000, not 1024: 1023999 bytes are "999.99 KB",
// while 1024000 bytes are already "0.97 MB".
std::string FormatSize(double bytes, bool addExact) {
  const double b = std::fabs(bytes);
  std::string text;
  if (b == 1)
    return "1 byte";
  else if (b < 1024)
    text = GroupDigits(std::llround(bytes), " ") + " bytes";
  else if (b / 1024 < 1000)
    text = FractionText(bytes / 1024) + " KB";
  else if (b / 1048576 < 1000)
    text = FractionText(bytes / 1048576) + " MB";
  else
    text = FractionText(bytes / 1073741824) + " GB";
  if (addExact && bytes >= 1024) text += " (" + GroupDigits(std::llround(bytes), " ") + " bytes)";
  return text;
}

std::string FormatDuration(double days) {
  // Rounding once to whole milliseconds lets the split below use exact integer division: 0.5 days
  // is 43200000 ms, 12 hours.
  const std::int64_t totalMs = std::llround(days * 86400000.0);
  const std::int64_t hours = totalMs / 3600000;
  std::int64_t minutes = totalMs % 3600000 / 60000;
  const std::int64_t seconds = std::llrint(double(totalMs % 60000) / 1000.0);  // ties to even
  // Seconds only round a minute count that is already there: 100 seconds become 2 minutes, 90 stay
  // 1 minute, and 40 are shown as seconds.
  if (seconds > 30 && minutes != 0) ++minutes;
  char text[64];
  if (hours == 0 && minutes == 0)
    std::snprintf(text, sizeof text, "%lld seconds", static_cast<long long>(seconds));
  else if (minutes == 0)
    std::snprintf(text, sizeof text, "%lld hours", static_cast<long long>(hours));
  else if (hours == 0)
    std::snprintf(text, sizeof text, "%lld minutes", static_cast<long long>(minutes));
  else
    std::snprintf(text, sizeof text, "%lld hours and %lld minutes", static_cast<long long>(hours),
                  static_cast<long long>(minutes));
  return text;
}

std::string FormatLocalDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  const std::tm t = ToTm(value);
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0;
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, midnight ? "%x" : "%x %X", &t);
  // strftime returns 0 when the text does not fit, which gives an empty string here.
  return std::string(text, n);
}

std::string FormatIsoDateTime(std::string_view f) {
  if (f.size() < 17) return "invalid date";
  const std::string_view digits = f.substr(0, 16);
  // An unset date may be filled with spaces, zero bytes or "0" digits. It has to be caught before
  // parsing, where year 0 and month 0 would be taken for a date.
  if (digits.find_first_not_of(' ') == std::string_view::npos ||
      digits.find_first_not_of('\0') == std::string_view::npos ||
      digits.find_first_not_of('0') == std::string_view::npos)
    return "";
  DateTimeParts p;
  p.year = ParseGroup(f.substr(0, 4));
  p.month = ParseGroup(f.substr(4, 2));
  p.day = ParseGroup(f.substr(6, 2));
  p.hour = ParseGroup(f.substr(8, 2));
  p.minute = ParseGroup(f.substr(10, 2));
  p.second = ParseGroup(f.substr(12, 2));
  // The field holds hundredths of a second: "25" is 250 ms.
  p.millisecond = ParseGroup(f.substr(14, 2)) * 10;
  const auto value = EncodeDateTime(p);
  if (!value) return "invalid date";
  // The last byte is a signed count of quarter hours, not a digit: 0xEC is -20, shown as "GMT-5".
  const int offset = static_cast<signed char>(f[16]);
  std::string text = FormatLocalDateTime(*value) + " GMT";
  if (offset >= 0) text += '+';
  text += std::to_string(offset / 4);  // -2 gives "GMT0": the sign belongs to the quotient
  return text;
}

std::uint64_t GetFreeSpace(const std::string& path) {
  if (path.empty()) return 0;
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(path, ec);  // statvfs: f_bavail x f_frsize
  return ec ? 0 : std::uint64_t(space.available);
}

}  // namespace vel
