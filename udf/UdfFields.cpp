/*
 * Decodes the small fields that UDF structures are built from: descriptor tags with their CRC,
 * compressed strings, link targets, timestamps and identifiers. The functions share no state but
 * the CRC tables, which are built at compile time. Reads through ByteView give optionals, so a
 * size check comes before each one that is dereferenced directly. Link names and fixed-width
 * strings both go through DecodeCs0. Bad link data, string lengths and dates give an empty result,
 * while CheckTag names the first test that failed.
 */
#include "udf/UdfFields.h"

#include <array>
#include <climits>

#include "common/Text.h"
#include "udf/UdfLayout.h"

namespace vel::udf {
namespace {

// CRC-16/XMODEM table, made once at compile time.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 8;
    // Bits shifted past the sixteenth stay in the wider c until the cast drops them. For i = 1,
    // seven shifts take 0x0100 to 0x8000, and the eighth folds in the polynomial, so table[1] is
    // 0x1021.
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    table[i] = std::uint16_t(c);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// Eight bytes a step: kCrcSlices[k][b] is the CRC of byte b followed by k zero
// bytes, so that the eight bytes' parts are looked up at once (only the first two
// meet the register).
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeCrcSlices() {
  std::array<std::array<std::uint16_t, 256>, 8> slices{};
  slices[0] = kCrcTable;
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint16_t before = slices[k - 1][i];
      // One ordinary CRC step with a zero data byte, which moves the previous slice's value one
      // byte further on.
      slices[k][i] = std::uint16_t((before << 8) ^ kCrcTable[before >> 8]);
    }
  return slices;
}
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrcSlices = MakeCrcSlices();

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const std::uint8_t* p = data + i;
    // The first byte has seven more after it, so it takes slice 7, and the last takes slice 0. The
    // 16-bit register overlaps just the first two bytes.
    crc = std::uint16_t(kCrcSlices[7][p[0] ^ (crc >> 8)] ^ kCrcSlices[6][p[1] ^ (crc & 0xFF)] ^ kCrcSlices[5][p[2]] ^
                        kCrcSlices[4][p[3]] ^ kCrcSlices[3][p[4]] ^ kCrcSlices[2][p[5]] ^ kCrcSlices[1][p[6]] ^
                        kCrcSlices[0][p[7]]);
  }
  // The last bytes, fewer than eight, go one at a time and continue from the same register.
  for (; i < size; ++i) crc = std::uint16_t((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

// Without expected or location, that test is skipped. The location is compared last, so
// BadLocation means that the checksum and CRC already matched.
TagCheck CheckTag(ByteView d, std::optional<std::uint16_t> expected, std::optional<std::uint32_t> location) {
  if (!d.Has(0, tag::Size)) return TagCheck::NoTag;
  if (expected && *d.LE16At(tag::Identifier) != *expected) return TagCheck::NoTag;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < tag::Size; ++i)
    if (i != tag::Checksum) sum = std::uint8_t(sum + *d.U8(i));
  if (sum != *d.U8(tag::Checksum)) return TagCheck::BadChecksum;
  const std::uint16_t crcLength = *d.LE16At(tag::CrcLength);
  // The CRC length comes from the descriptor itself, so it must fit in the view before Crc16 reads
  // that far.
  if (!d.Has(tag::Size, crcLength)) return TagCheck::BadCrc;
  if (Crc16(d.Data() + tag::Size, crcLength) != *d.LE16At(tag::Crc)) return TagCheck::BadCrc;
  if (location && *d.LE32At(tag::Location) != *location) return TagCheck::BadLocation;
  return TagCheck::Good;
}

// Sets damaged but never clears it, so the caller must start it at false. Empty input is not
// damage. An odd last byte of 16-bit text is dropped and marked.
std::u16string DecodeCs0(ByteView bytes, bool* damaged) {
  std::u16string text;
  if (bytes.Size() == 0) return text;
  const std::uint8_t compression = *bytes.U8(0);
  const std::size_t n = bytes.Size() - 1;
  const std::uint8_t* p = bytes.Data() + 1;
  if (compression == cs0::Bits16 || compression == cs0::Bits16Alt) {
    if (n % 2 != 0 && damaged) *damaged = true;
    text.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2) text += char16_t(BE16(p + i));
    return text;
  }
  // Compression 8, and any unknown one read the same way and marked.
  if (compression != cs0::Bits8 && compression != cs0::Bits8Alt && damaged) *damaged = true;
  text.reserve(n);
  for (std::size_t i = 0; i < n; ++i) text += char16_t(p[i]);
  return text;
}

// Gives the whole target or an empty string, never a part of one. A parent component followed by
// the name hello.txt becomes "..", then "../", then "../hello.txt".
std::string DecodeLinkTarget(ByteView data) {
  constexpr std::size_t kMaxTarget = 4096;  // PATH_MAX: nothing longer can be created
  std::string target;
  for (std::size_t pos = 0; pos < data.Size();) {
    if (!data.Has(pos, pathc::Name)) return {};
    const std::uint8_t type = *data.U8(pos + pathc::Type);
    const std::size_t length = *data.U8(pos + pathc::NameLength);
    const auto name = data.Sub(pos + pathc::Name, length);
    if (!name) return {};
    pos += pathc::Name + length;
    if (!target.empty() && target.back() != '/') target += '/';
    switch (type) {
      case pathc::TypeRoot:
      case pathc::TypeAgreed:
        if (length != 0) return {};
        // A root component discards whatever was gathered before it, including the separator just
        // added.
        target.assign(1, '/');
        break;
      case pathc::TypeParent: target += ".."; break;
      case pathc::TypeCurrent: target += "."; break;
      case pathc::TypeName: {
        bool damaged = false;
        const std::u16string part = DecodeCs0(*name, &damaged);
        // A name that holds a slash or reads as a dot component would change the path's structure.
        // The view's explicit length of 2 keeps the zero character in the search set.
        if (damaged || part.empty() || part == u"." || part == u".." ||
            part.find_first_of(std::u16string_view(u"/\0", 2)) != part.npos)
          return {};
        target += Utf16ToUtf8(part);
        break;
      }
      default: return {};
    }
    if (target.size() > kMaxTarget) return {};
  }
  return target;
}

std::u16string DecodeDString(ByteView field) {
  if (field.Size() < 2) return {};
  // The last byte counts the bytes used, including the compression byte: "VAT" in 8-bit form gives
  // 4.
  const std::size_t used = *field.U8(field.Size() - 1);
  if (used == 0 || used > field.Size() - 1) return {};
  std::u16string text = DecodeCs0(*field.Sub(0, used));
  if (const std::size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
  return text;
}

std::string DStringUtf8(ByteView field) { return Utf16ToUtf8(DecodeDString(field)); }

std::optional<TDateTime> DecodeTimestamp(ByteView t) {
  if (!t.Has(0, ts::Size)) return std::nullopt;
  const std::uint16_t typeAndZone = *t.LE16At(ts::TypeAndZone);
  const int year = std::int16_t(*t.LE16At(ts::Year));
  const unsigned month = *t.U8(ts::Month), day = *t.U8(ts::Day);
  const int hour = *t.U8(ts::Hour), minute = *t.U8(ts::Minute), second = *t.U8(ts::Second);
  DateTimeParts parts{year, int(month), int(day), hour, minute, second, 0};
  // Impossible dates are refused here, before the zone is looked at.
  if (!EncodeDateTime(parts)) return std::nullopt;
  // The zone is 12 bits of signed minutes; -2047 means none was recorded.
  std::int16_t zone = std::int16_t(typeAndZone & 0x0FFF);
  // Extends the sign of the 12-bit value: 0xFC4 is 4036, less 4096 gives -60, an hour behind UTC.
  if (zone & 0x0800) zone = std::int16_t(zone - 0x1000);
  const bool hasZone = (typeAndZone >> 12) == 1 && zone != ts::ZoneUnspecified && zone >= -1440 && zone <= 1440;
  // Without a usable zone the recorded clock time is kept unshifted.
  if (!hasZone) return EncodeDateTime(parts);
  return ZonedToLocalDateTime(parts, std::int64_t(zone) * 60);
}

std::string DomainRevision(ByteView r) {
  const auto revision = r.LE16At(regid::Suffix);
  // The revision has one decimal digit per four bits, so 0x0250 becomes "2.50".
  if (!revision || *revision == 0 || *revision > 0x0999) return {};
  const unsigned v = *revision;
  std::string text = std::to_string((v >> 8) & 0xF) + ".";
  text += char('0' + ((v >> 4) & 0xF));
  text += char('0' + (v & 0xF));
  return text;
}

std::string RegidText(ByteView r) {
  std::string text(r.Chars(regid::Identifier, regid::IdWidth));
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace vel::udf
