#pragma once
// CHD version 5 files as CD images use them: a 124-byte header, a map of hunks
// (each hunk a run of frames of 2352 main-channel bytes and 96 subchannel bytes,
// compressed by one of four codecs or stored), and metadata entries, one "CHT2"
// text per track. All numbers are big-endian.
#include <cstddef>
#include <cstdint>

namespace vel::chd {

constexpr std::size_t HeaderBytes = 124;
constexpr std::size_t Magic = 0;          // 8: "MComprHD"
constexpr std::size_t Length = 8;         // 4: header length, 124
constexpr std::size_t Version = 12;       // 4: 5
constexpr std::size_t Compressors = 16;   // 4 × 4: codec tags, 0 for none
constexpr std::size_t LogicalBytes = 32;  // 8: the uncompressed size
constexpr std::size_t MapOffset = 40;     // 8
constexpr std::size_t MetaOffset = 48;    // 8: the first metadata entry, 0 for none
constexpr std::size_t HunkBytes = 56;     // 4
constexpr std::size_t UnitBytes = 60;     // 4: 2448 for a CD (one frame)
constexpr std::size_t ParentSha1 = 104;   // 20: zeros unless the file needs a parent

// The compressed map's 16-byte header.
constexpr std::size_t MapHeaderBytes = 16;
constexpr std::size_t MapLength = 0;       // 4: bytes of compressed map after the header
constexpr std::size_t MapFirstOffset = 4;  // 6: file offset of the first compressed hunk
constexpr std::size_t MapCrc = 10;         // 2: CRC-16 of the decoded map (12 bytes a hunk)
constexpr std::size_t MapLengthBits = 12;  // 1: bits of a hunk's compressed length
constexpr std::size_t MapSelfBits = 13;    // 1: bits of a self reference
constexpr std::size_t MapParentBits = 14;  // 1: bits of a parent reference

// A metadata entry: tag (4), flags (1), length (3), next entry's offset (8), data.
constexpr std::size_t MetaHeaderBytes = 16;

// Kinds of hunk in the compressed map: a codec of the header's four, stored,
// a copy of another hunk of this file or of the parent; the rest are codes of
// the map's encoding only.
enum HunkKind : std::uint8_t {
  Codec0 = 0,
  Codec1 = 1,
  Codec2 = 2,
  Codec3 = 3,
  Stored = 4,
  Self = 5,
  Parent = 6,
  RleSmall = 7,
  RleLarge = 8,
  Self0 = 9,
  Self1 = 10,
  ParentSelf = 11,
  Parent0 = 12,
  Parent1 = 13,
};

constexpr std::uint32_t FrameBytes = 2448;
constexpr std::uint32_t TrackPadding = 4;  // each track's frames are stored in multiples of 4

}  // namespace vel::chd
