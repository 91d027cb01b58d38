// The one zoned-time conversion the CD, UDF and exFAT dates go through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/DateTime.h"

namespace vel {
namespace {

// Runs the test's conversions in a fixed zone, the machine's own restored after.
class InZone {
public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    m_had = std::getenv("TZ") != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    if (m_had)
      ::setenv("TZ", m_old.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  std::string m_old;
  bool m_had = false;
};

TEST(DateTime, ZonedFieldsNameTheirInstantInLocalTime) {
  InZone zone("UTC0");
  struct Case {
    DateTimeParts fields;
    std::int64_t offset;  // seconds east of UTC
    DateTimeParts local;
  } const cases[] = {
      {{2024, 5, 1, 12, 0, 0}, 3600, {2024, 5, 1, 11, 0, 0}},
      {{2024, 1, 1, 0, 30, 0}, 5 * 3600 + 1800, {2023, 12, 31, 19, 0, 0}},  // back over a year's end
      {{1999, 12, 31, 23, 0, 0}, -8 * 3600, {2000, 1, 1, 7, 0, 0}},
      {{2024, 2, 29, 10, 0, 0}, 0, {2024, 2, 29, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto got = ZonedToLocalDateTime(c.fields, c.offset);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(FormatIsoDateTimeText(*got), FormatIsoDateTimeText(*EncodeDateTime(c.local)));
  }
  // The ISO 9660 record form: quarter hours east of GMT in its last byte.
  const std::uint8_t record[7] = {124, 5, 1, 12, 0, 0, 4};
  EXPECT_EQ(FormatIsoDateTimeText(*IsoRecordDateTime(record)), "2024-05-01T11:00:00");
}

}  // namespace
}  // namespace vel
