// Field readers of the UDF reader: tag CRC, CS0 names, dstrings, timestamps.
#include <gtest/gtest.h>

#include <vector>

#include "udf/UdfFields.h"
#include "udf/UdfLayout.h"

namespace vel::udf {
namespace {

TEST(UdfFieldsTest, Crc16IsTheCcittPolynomialFromZero) {
  const std::string text = "123456789";
  // 0x31C3 is the well-known check value of this polynomial (0x1021) with a zero start; a start of
  // 0xFFFF would give 0x29B1, so this line pins the start value as well.
  EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0x31C3);
  // Eight bytes a step and the tail: as the polynomial a bit at a time, at every
  // length around the step and at a block's.
  std::vector<std::uint8_t> data(2048);
  // A fixed seed gives the same bytes on each run, so a failing length can be reproduced. The top
  // byte of the state is taken because the low bits of such a generator repeat after short
  // periods.
  std::uint32_t seed = 45;
  for (auto& b : data) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  // Reference version, highest bit first: each byte enters at the top of the register, and a set
  // bit 15 means the polynomial is folded in after the shift. The casts drop what moves past 16
  // bits. Size 0 skips the loop and gives 0.
  const auto bitwise = [&](std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
      crc = std::uint16_t(crc ^ (data[i] << 8));
      for (int k = 0; k < 8; ++k) crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
  };
  for (std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 496, 2047, 2048})
    EXPECT_EQ(Crc16(data.data(), size), bitwise(size)) << size;
}

TEST(UdfFieldsTest, Cs0Names) {
  // The first byte selects the width, 8 or 16 bits a character, and is not part of the text.
  // 16-bit units are stored high byte first: 0x20, 0xAC is U+20AC.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::u16string text;
    bool damaged;
  } cases[] = {
      {"8-bit Latin-1", {8, 'a', 0xE9}, u"a\u00E9", false},
      {"16-bit", {16, 0x00, 'A', 0x20, 0xAC}, u"A\u20AC", false},
      {"16-bit surrogate pair kept", {16, 0xD8, 0x3D, 0xDE, 0x00}, u"\U0001F600", false},
      {"16-bit odd length", {16, 0x00, 'A', 0x00}, u"A", true},
      {"unknown compression", {7, 'x'}, u"x", true},
      {"empty", {}, u"", false},
      {"NUL kept for extraction to make safe", {8, 'a', 0, 'b'}, std::u16string(u"a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that a mark set by one case cannot carry over into the next.
    bool damaged = false;
    EXPECT_EQ(DecodeCs0(ByteView(c.bytes.data(), c.bytes.size()), &damaged), c.text);
    EXPECT_EQ(damaged, c.damaged);
  }
}

// Path components: kind, name length, version, CS0 name.
std::vector<std::uint8_t> Components(std::initializer_list<std::pair<int, std::string>> parts) {
  std::vector<std::uint8_t> d;
  for (const auto& [type, name] : parts) {
    // The length counts the compression byte too: {5, "dir"} becomes 5, 4, 0, 0, 8, 'd', 'i', 'r'.
    // An empty name has length 0 and no compression byte. The length is stored in one byte, so
    // names here must stay within 254 characters.
    const std::size_t length = name.empty() ? 0 : name.size() + 1;
    d.insert(d.end(), {std::uint8_t(type), std::uint8_t(length), 0, 0});
    if (length) d.push_back(8);
    d.insert(d.end(), name.begin(), name.end());
  }
  return d;
}

TEST(UdfFieldsTest, LinkTargets) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string target;
  } cases[] = {
      {"relative", Components({{5, "dir"}, {5, "file.txt"}}), "dir/file.txt"},
      {"from the root", Components({{1, ""}, {5, "etc"}, {5, "passwd"}}), "/etc/passwd"},
      {"parent and current", Components({{3, ""}, {4, ""}, {5, "a"}}), ".././a"},
      {"a name holding a slash", Components({{5, "a/b"}}), ""},
      {"a name of two dots", Components({{5, ".."}}), ""},
      {"an unknown kind", Components({{9, "x"}}), ""},
      {"a root with a name", Components({{1, "x"}}), ""},
      {"cut inside a component", {5, 4, 0, 0, 8, 'a'}, ""},
      {"cut inside a header", {5, 2}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeLinkTarget(ByteView(c.bytes.data(), c.bytes.size())), c.target);
  }
}

TEST(UdfFieldsTest, DStringUsesItsLengthByte) {
  std::vector<std::uint8_t> field(32, 0);
  field[0] = 8;
  field[1] = 'V';
  field[2] = 'O';
  field[3] = 'L';
  // The last byte of the field counts the compression byte and the letters, 1 + 3 = 4; the zeros
  // between them are padding and must not reach the result.
  field[31] = 4;
  EXPECT_EQ(DecodeDString(ByteView(field.data(), field.size())), u"VOL");
  field[31] = 40;  // longer than the field: nothing trusted
  EXPECT_EQ(DecodeDString(ByteView(field.data(), field.size())), u"");
}

// Multi-byte fields go in low byte first: 2021 is 0x07E5, stored as E5 07. typeAndZone holds the
// type in its top 4 bits and the zone, in minutes from UTC, in the low 12. Bytes past the seconds
// stay zero.
std::vector<std::uint8_t> Timestamp(std::uint16_t typeAndZone, int year, int month, int day, int hour, int minute,
                                    int second) {
  std::vector<std::uint8_t> t(ts::Size, 0);
  t[ts::TypeAndZone] = std::uint8_t(typeAndZone);
  t[ts::TypeAndZone + 1] = std::uint8_t(typeAndZone >> 8);
  t[ts::Year] = std::uint8_t(year);
  t[ts::Year + 1] = std::uint8_t(year >> 8);
  t[ts::Month] = std::uint8_t(month);
  t[ts::Day] = std::uint8_t(day);
  t[ts::Hour] = std::uint8_t(hour);
  t[ts::Minute] = std::uint8_t(minute);
  t[ts::Second] = std::uint8_t(second);
  return t;
}

TEST(UdfFieldsTest, TimestampsNameAnInstantWithTheirZone) {
  // 2021-03-04 07:06:07 at +02:00 is 05:06:07 UTC.
  const std::int64_t instant = 1614834367;
  const auto plus2 = Timestamp(0x1000 | 120, 2021, 3, 4, 7, 6, 7);
  EXPECT_EQ(DecodeTimestamp(ByteView(plus2.data(), plus2.size())), UnixToLocalDateTime(instant));
  // -05:00 as 12 bits of two's complement.
  const auto minus5 = Timestamp(0x1000 | ((-300) & 0x0FFF), 2021, 3, 4, 0, 6, 7);
  // -300 & 0x0FFF is 0xED4, and 00:06:07 plus five hours is again 05:06:07 UTC, hence the same
  // instant as above.
  EXPECT_EQ(DecodeTimestamp(ByteView(minus5.data(), minus5.size())), UnixToLocalDateTime(instant));
  // No zone recorded: the fields as they stand.
  const auto none = Timestamp(0x1000 | (ts::ZoneUnspecified & 0x0FFF), 2021, 3, 4, 5, 6, 7);
  EXPECT_EQ(DecodeTimestamp(ByteView(none.data(), none.size())), EncodeDateTime({2021, 3, 4, 5, 6, 7}));
  // Zone 0 is valid, so month 13 is the only reason for refusal.
  const auto invalid = Timestamp(0x1000, 2021, 13, 4, 5, 6, 7);
  EXPECT_FALSE(DecodeTimestamp(ByteView(invalid.data(), invalid.size())));
}

TEST(UdfFieldsTest, TagChecks) {
  std::vector<std::uint8_t> d(64, 0);
  d[tag::Identifier] = IdAnchor;
  d[tag::Location] = 7;
  d[tag::CrcLength] = 16;
  for (std::size_t i = 16; i < 32; ++i) d[i] = std::uint8_t(i);
  // The CRC covers the 16 bytes after the tag. It must be stored before the checksum is summed,
  // because its two bytes are part of that sum.
  const std::uint16_t crc = Crc16(d.data() + 16, 16);
  d[tag::Crc] = std::uint8_t(crc);
  d[tag::Crc + 1] = std::uint8_t(crc >> 8);
  // Sum modulo 256 of the tag's 16 bytes, leaving out the byte that will hold it.
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 16; ++i)
    if (i != tag::Checksum) sum = std::uint8_t(sum + d[i]);
  d[tag::Checksum] = sum;
  const ByteView v(d.data(), d.size());
  EXPECT_EQ(CheckTag(v, IdAnchor, 7), TagCheck::Good);
  EXPECT_EQ(CheckTag(v, IdAnchor, 8), TagCheck::BadLocation);
  EXPECT_EQ(CheckTag(v, IdPartition, 7), TagCheck::NoTag);
  EXPECT_EQ(CheckTag(ByteView(d.data(), 24), IdAnchor, 7), TagCheck::BadCrc);  // CRC runs past what was read
  // Byte 20 lies behind the tag, so the checksum still matches and just the CRC fails.
  d[20] ^= 1;
  EXPECT_EQ(CheckTag(v, IdAnchor, 7), TagCheck::BadCrc);
  // The CRC mismatch from the previous step is still there; expecting BadChecksum fixes that the
  // checksum is judged first.
  d[tag::Serial] ^= 1;
  EXPECT_EQ(CheckTag(v, IdAnchor, 7), TagCheck::BadChecksum);
}

TEST(UdfFieldsTest, DomainRevision) {
  std::vector<std::uint8_t> r(regid::Size, 0);
  // Low byte first, the suffix reads 0x0250; its hexadecimal digits are the revision, 2.50.
  r[regid::Suffix] = 0x50;
  r[regid::Suffix + 1] = 0x02;
  EXPECT_EQ(DomainRevision(ByteView(r.data(), r.size())), "2.50");
}

}  // namespace
}  // namespace vel::udf
