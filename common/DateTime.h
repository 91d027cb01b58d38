#pragma once
// Date-time values: days since 1899-12-30 with the time of day as the fraction.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vel {

using TDateTime = double;

struct DateTimeParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Empty when the fields do not form a valid date or time.
std::optional<TDateTime> EncodeDateTime(const DateTimeParts& p);
DateTimeParts DecodeDateTime(TDateTime value);

// 1980-01-01 00:00:00: what an absent or invalid on-disk date becomes.
TDateTime DefaultEntryDate();

// DOS date and time words:
//   date: bits 15-9 year since 1980, 8-5 month (1-12), 4-0 day (1-31)
//   time: bits 15-11 hour (0-23), 10-5 minute (0-59), 4-0 seconds / 2 (0-29)
// A zero date or an invalid date or time gives DefaultEntryDate().
TDateTime DosDateTime(std::uint16_t date, std::uint16_t time);
// The reverse, in 2-second steps; empty before 1980 or after 2107.
std::optional<std::uint32_t> ToDosDateTime(TDateTime value);

// The 7-byte recording date of an ISO 9660 directory record: years since 1900,
// month, day, hour, minute, second, GMT offset. The instant it names, as local
// time of this machine, to the second. Invalid gives empty.
std::optional<TDateTime> IsoRecordDateTime(const std::uint8_t* bytes7);
// Seconds since the Unix epoch as local time; empty when out of range.
std::optional<TDateTime> UnixToLocalDateTime(std::int64_t seconds);
// The instant that the valid civil fields p name at offsetSeconds east of UTC, as
// local time of this machine, to the second (p's milliseconds are left out);
// empty when out of range. The entries of one folder mostly share a few dates:
// the last conversion of the thread is kept.
std::optional<TDateTime> ZonedToLocalDateTime(const DateTimeParts& p, std::int64_t offsetSeconds);

// "2024-05-01T13:45:10", local time without a zone.
std::string FormatIsoDateTimeText(TDateTime value);
void AppendIsoDateTimeText(TDateTime value, std::string& out);

// The value's fields in the C library's broken-down form (no time zone decided).
std::tm ToTm(TDateTime value);

// Seconds since the Unix epoch for the value taken as local time.
std::int64_t LocalDateTimeToUnix(TDateTime value);

}  // namespace vel
