#pragma once
// UDF field readers that need no image: descriptor tag checks, OSTA CS0 names,
// dstrings and timestamps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/ByteReader.h"
#include "common/DateTime.h"

namespace vel::udf {

// CRC-16 of the CCITT polynomial (x^16 + x^12 + x^5 + 1), initial value 0, not
// reflected: the CRC of descriptor tags.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size);

enum class TagCheck { Good, NoTag, BadChecksum, BadCrc, BadLocation };

// Checks the tag at the start of d: the identifier (when one is expected), the
// checksum, the CRC over the bytes it covers (which must lie inside d) and, when
// location is given, the block the tag says it lies in.
TagCheck CheckTag(ByteView d, std::optional<std::uint16_t> expected, std::optional<std::uint32_t> location);
inline bool IsGoodTag(ByteView d, std::uint16_t expected, std::optional<std::uint32_t> location) {
  return CheckTag(d, expected, location) == TagCheck::Good;
}

// An OSTA CS0 name: compression 8 (one byte a character) or 16 (UTF-16
// big-endian, surrogates kept as stored). damaged is set for an unknown
// compression or an odd byte count of a 16-bit name (the last byte is dropped).
std::u16string DecodeCs0(ByteView bytes, bool* damaged = nullptr);
// The target of a symbolic link from its path components, "/" between them, in
// UTF-8. Empty when a component is malformed, runs past the data, names nothing
// usable (empty, ".", "..", or holding "/" or NUL) or the target grows past 4096
// bytes: the entry is then a plain file.
std::string DecodeLinkTarget(ByteView data);
// A dstring field: CS0 bytes whose count is the field's last byte.
std::u16string DecodeDString(ByteView field);
std::string DStringUtf8(ByteView field);

// A UDF timestamp as local time of this machine: the instant it names when its
// zone is given, else the fields as they stand. Empty when invalid.
std::optional<TDateTime> DecodeTimestamp(ByteView ts);

// The UDF revision of a domain identifier regid ("2.01"), or "" when it holds none.
std::string DomainRevision(ByteView regid);
// The identifier text of a regid, up to its first zero.
std::string RegidText(ByteView regid);

}  // namespace vel::udf
