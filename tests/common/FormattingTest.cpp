/*
 * Pins the exact texts made for sizes, grouped digits, durations and ISO 9660 date fields, and the
 * conversions between DOS date words and TDateTime. Tables pair an input with its expected text,
 * and SCOPED_TRACE names the row that failed. DOS dates are checked both ways: decoded and read
 * back as text, then packed again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/DateTime.h"
#include "common/Formatting.h"

namespace vel {
namespace {

struct SizeCase {
  double bytes;
  bool exact;
  const char* text;
};

TEST(Formatting, FormatSize) {
  // Decimals are cut, not rounded: 1000 * 1024 - 1 bytes is 999.999 KB and prints 999.99. KB gives
  // way to MB at 1000 KB, so that size prints 0.97 MB (0.9766), while bytes last up to 1023.
  const SizeCase cases[] = {
      {0, false, "0 bytes"},
      {1, false, "1 byte"},
      {2, false, "2 bytes"},
      {1023, false, "1 023 bytes"},
      {1024, false, "1 KB"},
      {1536, false, "1.5 KB"},
      {1100, false, "1.07 KB"},
      {1025, false, "1.00 KB"},
      {1000 * 1024 - 1, false, "999.99 KB"},
      {1000 * 1024, false, "0.97 MB"},
      {1048576, false, "1 MB"},
      {1048577, false, "1.00 MB"},
      {1073741824.0, false, "1 GB"},
      {1099511627776.0, false, "1 024 GB"},
      {1536, true, "1.5 KB (1 536 bytes)"},
      {1000, true, "1 000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatSize(c.bytes, c.exact), c.text);
  }
}

TEST(Formatting, GroupDigits) {
  EXPECT_EQ(GroupDigits(1234567, " "), "1 234 567");
  EXPECT_EQ(GroupDigits(999, " "), "999");
  EXPECT_EQ(GroupDigits(1000, " "), "1 000");
  EXPECT_EQ(GroupDigits(-123456, " "), "- 123 456");  // the minus sign counts as a character
  EXPECT_EQ(GroupDigits(0, " "), "0");
}

TEST(Formatting, FormatDuration) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {45, "45 seconds"},   {90, "1 minutes"}, {91, "2 minutes"},
      {3600, "1 hours"},    {3630, "1 hours"}, {3700, "1 hours and 2 minutes"},
      {29.5, "30 seconds"}, {0, "0 seconds"},  {2 * 86400 + 60, "48 hours and 1 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The function takes days. 90 s is 1.5 minutes and gives 1, 91 s gives 2; hours do not roll
    // over into days.
    EXPECT_EQ(FormatDuration(c.seconds / 86400.0), c.text);
  }
}

TEST(Formatting, FormatIsoDateTimeEmptyAndInvalid) {
  // Sixteen spaces, NULs or "0" digits mean an unset date, which gives no text.
  EXPECT_EQ(FormatIsoDateTime(std::string(16, ' ') + '\0'), "");
  EXPECT_EQ(FormatIsoDateTime(std::string(17, '\0')), "");
  EXPECT_EQ(FormatIsoDateTime(std::string(16, '0') + '\0'), "");
  // Month 13, and a mix of zeros and spaces, are neither unset nor a date.
  EXPECT_EQ(FormatIsoDateTime(std::string("2024130112000000") + '\0'), "invalid date");
  EXPECT_EQ(FormatIsoDateTime(std::string("0000") + std::string(12, ' ') + '\0'), "invalid date");
}

TEST(Formatting, FormatIsoDateTimeZoneOffsets) {
  const struct {
    signed char offset;
    const char* suffix;
  } cases[] = {{4, " GMT+1"}, {-20, " GMT-5"}, {0, " GMT+0"}, {22, " GMT+5"}, {-2, " GMT0"}};
  // The offset counts quarter hours: 22 / 4 is cut to 5. -2 is cut to 0 but gets no plus sign,
  // unlike a true 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.offset));
    const std::string text = FormatIsoDateTime(std::string("2024050113451000") + char(c.offset));
    EXPECT_TRUE(text.ends_with(c.suffix)) << text;
  }
}

// The year counts from 1980 and seconds are halved: 44 is 2024, 5 is 10 seconds.
TEST(DateTime, DosDatesAndInvalidFallback) {
  // 2024-05-01 13:45:10
  const TDateTime t = DosDateTime(std::uint16_t((44 << 9) | (5 << 5) | 1), std::uint16_t((13 << 11) | (45 << 5) | 5));
  EXPECT_EQ(FormatIsoDateTimeText(t), "2024-05-01T13:45:10");
  EXPECT_EQ(FormatIsoDateTimeText(DosDateTime(0, 0)), "1980-01-01T00:00:00");
  EXPECT_EQ(DosDateTime(std::uint16_t((44 << 9) | (13 << 5) | 1), 0), DefaultEntryDate());  // month 13
  EXPECT_EQ(DosDateTime(std::uint16_t((44 << 9) | (2 << 5) | 30), 0), DefaultEntryDate());  // 30 February
  EXPECT_EQ(DosDateTime(std::uint16_t((44 << 9) | (5 << 5) | 1), 30), DefaultEntryDate());  // 60 seconds
  EXPECT_EQ(ToDosDateTime(t), std::uint32_t(((44 << 9) | (5 << 5) | 1) << 16 | ((13 << 11) | (45 << 5) | 5)));
  // Seven year bits reach from 1980 to 2107, so the days just outside have no DOS form.
  EXPECT_FALSE(ToDosDateTime(*EncodeDateTime({1979, 12, 31})).has_value());
  EXPECT_FALSE(ToDosDateTime(*EncodeDateTime({2108, 1, 1})).has_value());
  EXPECT_DOUBLE_EQ(*EncodeDateTime({1899, 12, 30}), 0.0);
}

TEST(Formatting, GetFreeSpace) {
  EXPECT_GT(GetFreeSpace("/tmp"), 0u);
  EXPECT_EQ(GetFreeSpace("/no/such/folder/anywhere"), 0u);
}

}  // namespace
}  // namespace vel
