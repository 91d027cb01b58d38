/*
 * Converts between civil date fields, packed on-disk dates, Unix seconds and TDateTime doubles.
 * Fields become a value only through EncodeDateTime, which checks them, and every way out of a
 * value goes through DecodeDateTime. ISO 9660 dates go from zoned fields to a UTC instant, then
 * through the C library to local time. The only state kept between calls is each thread's last
 * zoned conversion.
 */
#include "common/DateTime.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vel {
namespace {

namespace chr = std::chrono;

// Day 0 of a TDateTime.
constexpr chr::sys_days kDayZero = chr::sys_days(chr::year(1899) / chr::December / 30);

// The date's day; the caller has checked that it is a real one.
chr::sys_days DayOf(const DateTimeParts& p) {
  return chr::sys_days(chr::year(p.year) / chr::month(unsigned(p.month)) / chr::day(unsigned(p.day)));
}

}  // namespace

std::optional<TDateTime> EncodeDateTime(const DateTimeParts& p) {
  // The ranges first: month and day keep only their low byte when narrowed.
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31) return std::nullopt;
  // Catches days the ranges let through, such as 30 February or 29 February outside a leap year.
  if (!(chr::year(p.year) / chr::month(unsigned(p.month)) / chr::day(unsigned(p.day))).ok()) return std::nullopt;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.millisecond < 0 || p.millisecond > 999)
    return std::nullopt;
  // Day 0 with 06:00 gives 0.25, but 1899-12-29 06:00 is day -1 and gives -1.25, not -0.75.
  // DecodeDateTime relies on this when it truncates towards zero and takes the fraction's absolute
  // value.
  const double days = double((DayOf(p) - kDayZero).count());
  const double time = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) / 86400000.0;
  // Before day 0 the fraction counts forward from the (negative) whole day.
  return days >= 0 ? days + time : days - time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts p;
  const double whole = std::trunc(value);
  // The fraction is seldom exact in binary, so it is rounded to the nearest millisecond. That can
  // reach a full 86400000, which the next step takes off so that the hour stays at most 23.
  std::int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
  std::int64_t days = std::int64_t(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  const chr::year_month_day date(kDayZero + chr::days(days));
  p.year = int(date.year());
  p.month = int(unsigned(date.month()));
  p.day = int(unsigned(date.day()));
  p.hour = int(ms / 3600000);
  p.minute = int(ms / 60000 % 60);
  p.second = int(ms / 1000 % 60);
  p.millisecond = int(ms % 1000);
  return p;
}

TDateTime DefaultEntryDate() { return *EncodeDateTime({1980, 1, 1}); }

// Date 0x58A1 with time 0x6DA5 gives 2024-05-01 13:45:10: year 1980 + 44, month 5, day 1, hour 13,
// minute 45, and 5 two-second steps.
TDateTime DosDateTime(std::uint16_t date, std::uint16_t time) {
  if (date == 0) return DefaultEntryDate();
  DateTimeParts p;
  p.year = 1980 + (date >> 9);
  p.month = (date >> 5) & 0x0F;
  p.day = date & 0x1F;
  p.hour = time >> 11;
  p.minute = (time >> 5) & 0x3F;
  const int halfSeconds = time & 0x1F;
  if (halfSeconds > 29) return DefaultEntryDate();
  p.second = halfSeconds * 2;
  return EncodeDateTime(p).value_or(DefaultEntryDate());
}

std::optional<std::uint32_t> ToDosDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  // The year has seven bits, so 1980 + 127 is the last that fits; an unchecked one would spill out
  // of the date word.
  if (p.year < 1980 || p.year > 2107) return std::nullopt;
  const std::uint32_t date = std::uint32_t(((p.year - 1980) << 9) | (p.month << 5) | p.day);
  const std::uint32_t time = std::uint32_t((p.hour << 11) | (p.minute << 5) | (p.second / 2));
  return (date << 16) | time;
}

std::optional<TDateTime> IsoRecordDateTime(const std::uint8_t* b) {
  DateTimeParts p;
  p.year = 1900 + b[0];
  p.month = b[1];
  p.day = b[2];
  p.hour = b[3];
  p.minute = b[4];
  p.second = b[5];
  // ZonedToLocalDateTime does no checking of its own, so the fields must prove valid here; the
  // encoded value itself is dropped.
  if (!EncodeDateTime(p)) return std::nullopt;
  // Offset from GMT in 15-minute steps; outside -12:00..+13:00 it is taken as zero.
  const int offset = std::int8_t(b[6]);
  const std::int64_t quarters = offset >= -48 && offset <= 52 ? offset : 0;
  return ZonedToLocalDateTime(p, quarters * 900).value_or(DefaultEntryDate());
}

std::optional<TDateTime> ZonedToLocalDateTime(const DateTimeParts& p, std::int64_t offsetSeconds) {
  // Local fields minus their offset give UTC: 13:00 at +3600 is 12:00 UTC.
  const std::int64_t instant = std::int64_t(DayOf(p).time_since_epoch().count()) * 86400 + p.hour * 3600 +
                               p.minute * 60 + p.second - offsetSeconds;
  // No valid year reaches INT64_MIN, so the first call always converts. An empty result is
  // remembered too.
  static thread_local std::int64_t lastInstant = INT64_MIN;
  static thread_local std::optional<TDateTime> lastValue;
  if (instant != lastInstant) {
    lastValue = UnixToLocalDateTime(instant);
    lastInstant = instant;
  }
  return lastValue;
}

std::optional<TDateTime> UnixToLocalDateTime(std::int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return std::nullopt;
  // EncodeDateTime refuses second 60, so a leap second is shown as 59. Years outside 1 to 9999
  // come back empty.
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec == 60 ? 59 : local.tm_sec});
}

void AppendIsoDateTimeText(TDateTime value, std::string& out) {
  const DateTimeParts p = DecodeDateTime(value);
  char text[20];
  auto two = [&](int at, int v) {
    text[at] = char('0' + v / 10 % 10);
    text[at + 1] = char('0' + v % 10);
  };
  two(0, p.year / 100);
  two(2, p.year % 100);
  text[4] = '-';
  two(5, p.month);
  text[7] = '-';
  two(8, p.day);
  text[10] = 'T';
  two(11, p.hour);
  text[13] = ':';
  two(14, p.minute);
  text[16] = ':';
  two(17, p.second);
  // Exactly 19 characters are filled and no terminator is written, hence the explicit length.
  // Milliseconds are dropped.
  out.append(text, 19);
}

std::string FormatIsoDateTimeText(TDateTime value) {
  std::string out;
  AppendIsoDateTimeText(value, out);
  return out;
}

std::tm ToTm(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  std::tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  // Negative lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  return t;
}

std::int64_t LocalDateTimeToUnix(TDateTime value) {
  std::tm t = ToTm(value);
  // mktime normalises its argument in place, so it gets a local copy. It returns -1 when the time
  // cannot be represented.
  return std::int64_t(std::mktime(&t));
}

}  // namespace vel
