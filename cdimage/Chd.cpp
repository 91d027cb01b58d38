/*
 * Opens a CD image kept in a CHD version 5 file and serves its frames as one run of logical bytes.
 * OpenChd checks the header first, since its sizes bound and divide what follows, then reads the
 * hunk map and the track metadata and lays the tracks out on a disc whose single file is a
 * velChdSource. A read goes from byte offset to hunk number to the cache, and on a miss through
 * the map entry to the codec, the rebuilt sync and ECC, and the CRC. Hunks share the decoders and
 * work buffers, so reads of one source must not overlap.
 */
#include "cdimage/Chd.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <optional>
#include <vector>

#include "cdimage/CdSector.h"
#include "cdimage/ChdLayout.h"
#include "common/ByteReader.h"
#include "image/Containers.h"

namespace vel {
namespace {

// Packs four characters first one highest, the order in which BE32 reads them from the file, so
// tags compare as plain numbers. The array of five is the four characters and the literal's end
// mark.
constexpr std::uint32_t Tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
constexpr std::uint32_t kCdLzma = Tag("cdlz"), kCdZlib = Tag("cdzl"), kCdFlac = Tag("cdfl"), kCdZstd = Tag("cdzs");
constexpr std::uint32_t kTrackMeta = Tag("CHT2"), kOldTrackMeta = Tag("CHTR");
// A hunk larger than this is no CD's: eight frames is the usual, 1 MiB bounds the buffers.
constexpr std::uint32_t kMaxHunkBytes = 1 << 20;
// Bounds the walk along the metadata chain, which could otherwise circle for ever when an entry
// points back to an earlier one.
constexpr int kMaxMetaEntries = 4096;
constexpr std::size_t kCachedHunks = 8;
// Bounds the recursion of Decode through hunks that are copies of other hunks.
constexpr int kMaxSelfChain = 16;

std::uint64_t BE48(const std::uint8_t* p) { return (std::uint64_t(BE16(p)) << 32) | BE32(p + 2); }
std::uint64_t BE64(const std::uint8_t* p) { return (std::uint64_t(BE32(p)) << 32) | BE32(p + 4); }

// CRC-16 with the polynomial 0x1021, starting at 0xFFFF, a table of 256 steps.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
  // Built on the first call: entry i is what the top byte i of the CRC turns into after eight
  // shifts.
  static const auto table = [] {
    std::array<std::uint16_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint16_t c = std::uint16_t(i << 8);
      for (int k = 0; k < 8; ++k) c = std::uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
      t[i] = c;
    }
    return t;
  }();
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) crc = std::uint16_t((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

// Bits most significant first; past the end they read as zeros and Overflowed says so.
class BitReader {
public:
  BitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint32_t Read(int bits) {
    const std::uint32_t v = Peek(bits);
    Skip(bits);
    return v;
  }
  // At most 32 bits: filled from the bytes a few at a time, not bit by bit.
  std::uint32_t Peek(int bits) {
    // Without this the shift below would be by 64, which is undefined for a 64-bit value.
    if (bits == 0) return 0;
    // With at most 32 bits asked for, m_have is at most 31 inside the loop, so the shift stays at
    // 25 or more and the new byte lands just under the bits already held.
    while (m_have < bits) {
      const std::uint64_t byte = m_next < m_size ? m_data[m_next] : 0;
      ++m_next;
      m_buffer |= byte << (56 - m_have);
      m_have += 8;
    }
    return std::uint32_t(m_buffer >> (64 - bits));
  }
  void Skip(int bits) {
    // Loads the bits first, so that m_have cannot go below zero when more are skipped than the
    // buffer holds.
    Peek(bits);
    m_buffer = bits >= 64 ? 0 : m_buffer << bits;
    m_have -= bits;
    m_consumed += std::size_t(bits);
  }
  // Counts the bits consumed, not the bytes loaded: Decode peeks 8 bits even for a shorter code,
  // and looking past the end that way is no overflow.
  bool Overflowed() const { return m_consumed > m_size * 8; }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_next = 0;      // the next byte to take into the buffer
  std::uint64_t m_buffer = 0;  // bits not yet consumed, from the top
  int m_have = 0;
  std::size_t m_consumed = 0;
};

// The map's Huffman code: 16 symbols of at most 8 bits, the code lengths sent
// with a small run-length scheme, the codes canonical.
class MapHuffman {
public:
  static constexpr int kCodes = 16, kMaxBits = 8;
  // Each length is 4 bits, with 1 as the escape. 1 then 1 is a real length of 1; 1, n, r stands
  // for n repeated r + 3 times, so 1, 0, 5 gives eight unused symbols. A run that would pass the
  // 16th symbol is refused before it is stored.
  bool Import(BitReader& bits) {
    std::array<int, kCodes> lengths{};
    for (int node = 0; node < kCodes;) {
      int n = int(bits.Read(4));
      if (n != 1) {
        lengths[std::size_t(node++)] = n;
        continue;
      }
      n = int(bits.Read(4));
      if (n == 1) {
        lengths[std::size_t(node++)] = 1;
        continue;
      }
      const int repeat = int(bits.Read(4)) + 3;
      if (node + repeat > kCodes) return false;
      for (int r = 0; r < repeat; ++r) lengths[std::size_t(node++)] = n;
    }
    return Build(lengths);
  }
  int Decode(BitReader& bits) const {
    // The next 8 bits index the table directly, whatever the code's length; just the code's own
    // bits are then consumed. An entry of 0 bits belongs to no code, and -1 reports it without
    // moving on.
    const Entry e = m_lookup[bits.Peek(kMaxBits)];
    if (e.bits == 0) return -1;
    bits.Skip(e.bits);
    return e.symbol;
  }

private:
  struct Entry {
    std::uint8_t symbol = 0, bits = 0;
  };
  // Turns the lengths into codes and fills the lookup table. The longest codes get the lowest
  // values: with two codes of length 2 and one of length 1, the first two become 00 and 01 and the
  // last becomes 1.
  bool Build(const std::array<int, kCodes>& lengths) {
    std::array<std::uint32_t, 33> histogram{};
    for (int l : lengths) {
      if (l > kMaxBits) return false;
      ++histogram[std::size_t(l)];
    }
    std::uint32_t start = 0;
    for (int len = 32; len > 0; --len) {
      // The codes of this length, in pairs, become the prefixes that the next shorter length must
      // leave free. In the example, two codes of length 2 give next = 1, so length 1 starts at
      // code 1.
      const std::uint32_t next = (start + histogram[std::size_t(len)]) >> 1;
      // An odd total would leave half a prefix over, so the lengths are refused. Length 1 is
      // exempt, since nothing shorter follows it.
      if (len != 1 && next * 2 != start + histogram[std::size_t(len)]) return false;
      // From here on the array holds the next code to give out at each length, no longer a count.
      histogram[std::size_t(len)] = start;
      start = next;
    }
    for (int s = 0; s < kCodes; ++s) {
      const int len = lengths[std::size_t(s)];
      if (len == 0) continue;
      const std::uint32_t code = histogram[std::size_t(len)]++;
      // A code shorter than 8 bits owns each index that begins with it: code 5 of length 6 fills
      // the entries 20 to 23.
      const std::uint32_t first = code << (kMaxBits - len), count = 1u << (kMaxBits - len);
      // Too many codes for their lengths run past the table: a third code of length 1 would start
      // at 256.
      if (first + count > m_lookup.size()) return false;
      for (std::uint32_t k = 0; k < count; ++k) m_lookup[first + k] = {std::uint8_t(s), std::uint8_t(len)};
    }
    return true;
  }
  std::array<Entry, 1 << kMaxBits> m_lookup{};
};

// Where a hunk's bytes come from. Offset depends on Kind: a byte offset in the file for a stored
// or compressed hunk, a hunk number for Self, and a count of units in the parent file for Parent.
// The shorthand kinds of the map are turned into Self and Parent while it is read, so Decode does
// not meet them.
struct MapEntry {
  std::uint8_t Kind = chd::Stored;
  std::uint32_t Length = 0;
  std::uint64_t Offset = 0;
  std::uint16_t Crc = 0;
};

// The header fields that later steps need, in host byte order. HunkCount is not in the file:
// OpenChd works it out from LogicalBytes, rounding up.
struct Header {
  std::array<std::uint32_t, 4> Compressors{};
  std::uint64_t LogicalBytes = 0, MapOffset = 0, MetaOffset = 0;
  std::uint32_t HunkBytes = 0, UnitBytes = 0;
  std::uint64_t HunkCount = 0;
};

// The compressed map: hunk kinds (Huffman coded, with runs), then each hunk's
// length, offset and CRC as the kinds need them; a hunk's place follows the one
// before it. False with why set when the map cannot be read.
bool ReadCompressedMap(velByteSource& file, const Header& h, std::vector<MapEntry>& map, std::string& why) {
  std::array<std::uint8_t, chd::MapHeaderBytes> mh{};
  if (file.ReadAt(std::int64_t(h.MapOffset), mh.data(), mh.size()) != std::int64_t(mh.size())) {
    why = "has a hunk map that lies past the end of the file";
    return false;
  }
  const std::uint32_t length = BE32(mh.data() + chd::MapLength);
  const std::uint64_t firstOffset = BE48(mh.data() + chd::MapFirstOffset);
  const std::uint16_t mapCrc = BE16(mh.data() + chd::MapCrc);
  const int lengthBits = mh[chd::MapLengthBits], selfBits = mh[chd::MapSelfBits], parentBits = mh[chd::MapParentBits];
  // The length is checked against the file before a buffer of that size is made, and the widths
  // against the 32 bits that BitReader can give at once.
  if (std::int64_t(h.MapOffset + chd::MapHeaderBytes) + std::int64_t(length) > file.Size() || lengthBits > 32 ||
      selfBits > 32 || parentBits > 32) {
    why = "has a hunk map that is larger than the file";
    return false;
  }
  std::vector<std::uint8_t> bytes(length);
  if (file.ReadAt(std::int64_t(h.MapOffset + chd::MapHeaderBytes), bytes.data(), length) != std::int64_t(length)) {
    why = "has a hunk map that cannot be read";
    return false;
  }
  BitReader bits(bytes.data(), bytes.size());
  MapHuffman code;
  if (!code.Import(bits)) {
    why = "has a hunk map whose code is not a valid one";
    return false;
  }
  // The first pass gives each hunk its kind. The second goes on with the same BitReader, as the
  // lengths and CRCs follow right after the kinds in one bit stream.
  map.assign(std::size_t(h.HunkCount), {});
  std::uint8_t last = 0;
  std::uint32_t repeat = 0;
  for (auto& e : map) {
    if (repeat > 0) {
      e.Kind = last;
      --repeat;
      continue;
    }
    const int v = code.Decode(bits);
    if (v < 0 || bits.Overflowed()) {
      why = "has a hunk map that is cut short";
      return false;
    }
    // A run code stands for this hunk too. A small run with the value 3 sets repeat to 5, which
    // makes six hunks of the last kind with this one. It reaches 17 more hunks at most.
    if (v == chd::RleSmall) {
      e.Kind = last;
      repeat = 2 + std::uint32_t(std::max(0, code.Decode(bits)));
    } else if (v == chd::RleLarge) {
      e.Kind = last;
      // Large runs begin where small ones end, at 18, and add two 4-bit values, the high one
      // first: 1 then 2 gives 18 + 16 + 2 = 36 more hunks. The reads are separate statements
      // because their order matters.
      repeat = 2 + 16 + (std::uint32_t(std::max(0, code.Decode(bits))) << 4);
      repeat += std::uint32_t(std::max(0, code.Decode(bits)));
    } else {
      e.Kind = last = std::uint8_t(v);
    }
  }
  // Offsets of packed and stored hunks are not sent: each starts where the one before it ended.
  // lastSelf and lastParent carry the latest copy target for the short kinds below.
  std::uint64_t offset = firstOffset, lastSelf = 0, lastParent = 0;
  std::vector<std::uint8_t> raw(map.size() * 12);
  for (std::size_t hunk = 0; hunk < map.size(); ++hunk) {
    MapEntry& e = map[hunk];
    switch (e.Kind) {
      case chd::Codec0:
      case chd::Codec1:
      case chd::Codec2:
      case chd::Codec3:
        e.Length = bits.Read(lengthBits);
        e.Crc = std::uint16_t(bits.Read(16));
        e.Offset = offset;
        offset += e.Length;
        break;
      case chd::Stored:
        // A stored hunk has no length in the stream, as it is a full hunk.
        e.Length = h.HunkBytes;
        e.Crc = std::uint16_t(bits.Read(16));
        e.Offset = offset;
        offset += e.Length;
        break;
      case chd::Self: e.Offset = lastSelf = bits.Read(selfBits); break;
      case chd::Parent: e.Offset = lastParent = bits.Read(parentBits); break;
      // Self1 names the hunk after the last target and Self0 the same target again: after a Self
      // to 40, the kinds Self1, Self1, Self0 give 41, 42 and 42.
      case chd::Self1: ++lastSelf; [[fallthrough]];
      case chd::Self0:
        e.Kind = chd::Self;
        e.Offset = lastSelf;
        break;
      case chd::ParentSelf:
        e.Kind = chd::Parent;
        // The same place in the parent, counted in units: with eight units to a hunk, hunk 3 gives
        // 24. OpenChd has already checked that UnitBytes is the frame size, so the division holds.
        e.Offset = lastParent = std::uint64_t(hunk) * h.HunkBytes / h.UnitBytes;
        break;
      // Moves on by one hunk's worth of units, eight in the example above, before falling into
      // Parent0.
      case chd::Parent1: lastParent += h.HunkBytes / h.UnitBytes; [[fallthrough]];
      case chd::Parent0:
        e.Kind = chd::Parent;
        e.Offset = lastParent;
        break;
      default: why = "has a hunk map that names a hunk of no known kind"; return false;
    }
    // The map's CRC covers it as 12-byte records: kind, length (3), offset (6), CRC (2).
    std::uint8_t* r = raw.data() + hunk * 12;
    // The records hold the resolved values, with Self0 and Self1 already written as Self; a CRC
    // over the kinds as sent would not match.
    r[0] = e.Kind;
    for (int k = 0; k < 3; ++k) r[1 + k] = std::uint8_t(e.Length >> (16 - 8 * k));
    for (int k = 0; k < 6; ++k) r[4 + k] = std::uint8_t(e.Offset >> (40 - 8 * k));
    r[10] = std::uint8_t(e.Crc >> 8);
    r[11] = std::uint8_t(e.Crc);
  }
  // The reads of the second pass are not checked one by one: past the end they give zeros, and
  // this single test catches it before the map is used.
  if (bits.Overflowed()) {
    why = "has a hunk map that is cut short";
    return false;
  }
  if (Crc16(raw.data(), raw.size()) != mapCrc) {
    why = "has a hunk map that fails its CRC";
    return false;
  }
  return true;
}

// A map of plain 4-byte entries (a file written without compression): each the
// hunk's offset in hunks, 0 for a hunk of zeros.
bool ReadPlainMap(velByteSource& file, const Header& h, std::vector<MapEntry>& map, std::string& why) {
  std::vector<std::uint8_t> bytes(std::size_t(h.HunkCount) * 4);
  if (file.ReadAt(std::int64_t(h.MapOffset), bytes.data(), bytes.size()) != std::int64_t(bytes.size())) {
    why = "has a hunk map that lies past the end of the file";
    return false;
  }
  map.assign(std::size_t(h.HunkCount), {});
  // An entry of 5 with hunks of 19584 bytes gives the offset 97920. These entries carry no CRC, so
  // Crc stays 0 and Decode skips the check for such files.
  for (std::size_t i = 0; i < map.size(); ++i) {
    map[i].Kind = chd::Stored;
    map[i].Offset = std::uint64_t(BE32(bytes.data() + 4 * i)) * h.HunkBytes;
    map[i].Length = h.HunkBytes;
  }
  return true;
}

// Raw LZMA with the properties the writer's encoder used (lc 3, lp 0, pb 2; the
// dictionary no larger than the data). One stream for every hunk: liblzma keeps
// its allocations when the same filters start again on it.
class LzmaHunks {
public:
  LzmaHunks() = default;
  LzmaHunks(const LzmaHunks&) = delete;
  LzmaHunks& operator=(const LzmaHunks&) = delete;
  ~LzmaHunks() { lzma_end(&m_stream); }
  bool Inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
    lzma_options_lzma options{};
    // The preset fills the fields that are not set below; it returns true on failure.
    if (lzma_lzma_preset(&options, 9)) return false;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // Eight frames have 18816 bytes of main channel, so the dictionary is 18816 bytes; the result
    // is kept between liblzma's minimum and 64 MiB.
    options.dict_size =
        std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, std::uint32_t(std::min<std::size_t>(outSize, 1 << 26)));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&m_stream, filters) != LZMA_OK) return false;
    m_stream.next_in = in;
    m_stream.avail_in = inSize;
    m_stream.next_out = out;
    m_stream.avail_out = outSize;
    lzma_ret r = LZMA_OK;
    // The stream has no end mark: it ends when the hunk's bytes are all there.
    while (m_stream.avail_out > 0 && r == LZMA_OK)
      r = lzma_code(&m_stream, m_stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
    // The output being full decides, not the last return code, which may be plain LZMA_OK.
    return m_stream.avail_out == 0;
  }

private:
  lzma_stream m_stream = LZMA_STREAM_INIT;
};

bool InflateDeflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum around it; the hunk's
  // CRC does the checking instead.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = uInt(inSize);
  z.next_out = out;
  z.avail_out = uInt(outSize);
  const int r = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  // Running out of input or room is no failure in itself: the hunk counts as good when its output
  // was filled exactly. Data errors are refused even then.
  return (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z.avail_out == 0;
}

bool InflateZstd(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
  const std::size_t n = ZSTD_decompress(out, outSize, in, inSize);
  return !ZSTD_isError(n) && n == outSize;
}

// FLAC frames of 16-bit stereo at 44.1 kHz with no stream header of their own:
// the header is made here, as the writer left it out. Samples come out
// big-endian, as CD audio is kept in these files. used: the bytes of in the frames took.
class FlacFrames {
public:
  FlacFrames() = default;
  FlacFrames(const FlacFrames&) = delete;
  FlacFrames& operator=(const FlacFrames&) = delete;
  ~FlacFrames() {
    if (m_decoder) FLAC__stream_decoder_delete(m_decoder);
  }
  bool Decode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t samples, std::uint32_t block,
              std::size_t& used) {
    // The callbacks see the made header and the input as one stream, so the header and the
    // positions are set before the decoder starts.
    MakeHeader(block);
    m_in = in;
    m_inSize = inSize;
    m_out = out;
    m_want = samples;
    m_pos = 0;
    m_got = 0;
    m_failed = false;
    // One decoder for every hunk, started again on each.
    if (!m_decoder) m_decoder = FLAC__stream_decoder_new();
    FLAC__StreamDecoder* d = m_decoder;
    if (!d) return false;
    // The tell callback is given although the stream cannot seek, because the decode position
    // asked for below depends on it.
    bool ok = FLAC__stream_decoder_init_stream(d, &FlacFrames::ReadCb, nullptr, &FlacFrames::TellCb, nullptr, nullptr,
                                               &FlacFrames::WriteCb, nullptr, &FlacFrames::ErrorCb,
                                               this) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_decoder_process_until_end_of_metadata(d);
    // Each frame holds at least 16 samples: that bounds the steps.
    for (std::size_t step = 0; ok && m_got < m_want && step <= m_want / 16 + 1; ++step) {
      if (!FLAC__stream_decoder_process_single(d) ||
          FLAC__stream_decoder_get_state(d) == FLAC__STREAM_DECODER_END_OF_STREAM)
        break;
    }
    FLAC__uint64 position = 0;
    // The decoder reads ahead, so m_pos may lie beyond the last frame; its decode position does
    // not. It counts from the made header, whose 42 bytes are taken off: position 5042 means 5000
    // bytes of input, and the subchannel starts there.
    ok = ok && !m_failed && m_got >= m_want && FLAC__stream_decoder_get_decode_position(d, &position) &&
         position >= sizeof m_header && position - sizeof m_header <= inSize;
    used = ok ? std::size_t(position - sizeof m_header) : 0;
    // Puts the decoder back to its uninitialised state, which the next hunk's init requires, and
    // so runs after a failure as well.
    FLAC__stream_decoder_finish(d);
    return ok;
  }

private:
  // Makes the "fLaC" mark and one STREAMINFO block. The fields left at zero, such as frame sizes,
  // sample count and MD5, mean unknown in FLAC.
  void MakeHeader(std::uint32_t block) {
    std::memset(m_header, 0, sizeof m_header);
    std::memcpy(m_header, "fLaC", 4);
    m_header[4] = 0x80;  // STREAMINFO, the last metadata block
    m_header[7] = 0x22;  // its 34 bytes
    // Smallest and largest block size, both the same, high byte first.
    m_header[8] = m_header[10] = std::uint8_t(block >> 8);
    m_header[9] = m_header[11] = std::uint8_t(block);
    // 20 bits of sample rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of samples (unknown).
    const std::uint32_t rate = 44100;
    // 44100 is 0xAC44, so with two channels of 16 bits these four bytes become 0A C4 42 F0.
    m_header[18] = std::uint8_t(rate >> 12);
    m_header[19] = std::uint8_t(rate >> 4);
    m_header[20] = std::uint8_t(((rate & 0xF) << 4) | (1 << 1) | (15 >> 4));
    m_header[21] = std::uint8_t((15 & 0xF) << 4);
  }
  static FLAC__StreamDecoderReadStatus ReadCb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* self) {
    auto& f = *static_cast<FlacFrames*>(self);
    const std::size_t total = sizeof f.m_header + f.m_inSize;
    std::size_t n = 0;
    // m_pos runs over the 42 header bytes first and then over the input; n stays 0 once both are
    // used up, which is reported as the end.
    while (n < *bytes && f.m_pos < total) {
      buffer[n++] = f.m_pos < sizeof f.m_header ? f.m_header[f.m_pos] : f.m_in[f.m_pos - sizeof f.m_header];
      ++f.m_pos;
    }
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderTellStatus TellCb(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self) {
    *offset = static_cast<FlacFrames*>(self)->m_pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderWriteStatus WriteCb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const channels[], void* self) {
    auto& f = *static_cast<FlacFrames*>(self);
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
      f.m_failed = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The last block may hold more samples than the hunk needs; the rest is dropped so that
    // nothing is written past out. m_got counts stereo pairs of 4 bytes.
    for (unsigned i = 0; i < frame->header.blocksize && f.m_got < f.m_want; ++i, ++f.m_got) {
      for (int c = 0; c < 2; ++c) {
        const auto v = std::uint16_t(std::int16_t(channels[c][i]));
        f.m_out[f.m_got * 4 + std::size_t(c) * 2] = std::uint8_t(v >> 8);
        f.m_out[f.m_got * 4 + std::size_t(c) * 2 + 1] = std::uint8_t(v);
      }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void ErrorCb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
    // Remembered although the decoder could find its way to a later frame: lost samples would
    // shift what follows, so the whole hunk fails.
    static_cast<FlacFrames*>(self)->m_failed = true;
  }

  std::uint8_t m_header[42]{};
  const std::uint8_t* m_in = nullptr;
  std::size_t m_inSize = 0, m_pos = 0, m_want = 0, m_got = 0;
  std::uint8_t* m_out = nullptr;
  bool m_failed = false;
  FLAC__StreamDecoder* m_decoder = nullptr;
};

// The FLAC block size the writer chose for a hunk's audio: a quarter of its
// bytes halved down to at most 2048 samples.
std::uint32_t FlacBlock(std::uint32_t bytes) {
  // DecodeCd passes the main channel's bytes alone: eight frames are 18816 bytes, giving 4704,
  // then 2352, then 1176 samples.
  std::uint32_t b = bytes / 4;
  while (b > 2048) b /= 2;
  return b;
}

// The logical bytes of a CHD: hunks decoded as they are read, a few kept.
class velChdSource final : public velByteSource {
public:
  velChdSource(std::shared_ptr<velByteSource> file, Header h, std::vector<MapEntry> map)
      : m_file(std::move(file)), m_header(h), m_map(std::move(map)) {}
  std::int64_t Size() const override { return std::int64_t(m_header.LogicalBytes); }

  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Zeroed at the start, so the parts of unreadable hunks and anything past the end read as
    // zeros.
    std::memset(out, 0, size);
    if (offset < 0) return -1;
    const std::int64_t end = std::min<std::int64_t>(Size(), offset + std::int64_t(size));
    bool failed = false;
    for (std::int64_t pos = offset; pos < end;) {
      const std::uint64_t hunk = std::uint64_t(pos) / m_header.HunkBytes;
      // With hunks of 19584 bytes, position 20000 is byte 416 of hunk 1. The copy stops at that
      // hunk's end, and the next round starts at byte 0 of the one after.
      const std::uint64_t within = std::uint64_t(pos) % m_header.HunkBytes;
      const std::int64_t n = std::min<std::int64_t>(end - pos, std::int64_t(m_header.HunkBytes - within));
      if (const std::vector<std::uint8_t>* data = Hunk(hunk))
        std::memcpy(out + (pos - offset), data->data() + within, std::size_t(n));
      else
        failed = true;
      // Goes on after a failed hunk too, so the readable ones around it still reach the buffer
      // although the result is -1.
      pos += n;
    }
    return failed ? -1 : std::max<std::int64_t>(0, end - offset);
  }

  // Decodes the hunks of the range in order and reports the first that fails; empty when they all
  // decode or the range is empty.
  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override {
    if (offset < 0 || size <= 0) return {};
    const std::int64_t end = std::min<std::int64_t>(Size(), offset + size);
    for (std::uint64_t hunk = std::uint64_t(offset) / m_header.HunkBytes; std::int64_t(hunk * m_header.HunkBytes) < end;
         ++hunk) {
      std::string why;
      // Asking for a reason can decode hunks and change the cache, hence the cast.
      if (!const_cast<velChdSource*>(this)->Hunk(hunk, &why)) return "hunk " + std::to_string(hunk) + " " + why;
    }
    return {};
  }

private:
  struct Cached {
    std::uint64_t Hunk;
    std::vector<std::uint8_t> Data;
  };

  // The decoded hunk, or null with the reason in why. The pointer is into the cache and holds
  // until a later call drops that hunk, so ReadAt copies from it before asking for the next. A
  // failure is not kept: the same hunk is decoded again when next asked for.
  const std::vector<std::uint8_t>* Hunk(std::uint64_t hunk, std::string* why = nullptr) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
      if (it->Hunk == hunk) {
        // Moves the entry to the front without copying its data; the front is the latest used and
        // the back is dropped first.
        m_cache.splice(m_cache.begin(), m_cache, it);
        return &m_cache.front().Data;
      }
    std::vector<std::uint8_t> data;
    if (m_cache.size() >= kCachedHunks) {
      data = std::move(m_cache.back().Data);  // the oldest hunk's buffer, taken over
      m_cache.pop_back();
    }
    // Decode fills out and reads its size as the hunk's size, so it must be set here.
    data.resize(m_header.HunkBytes);
    std::string problem;
    if (!Decode(hunk, data, problem, 0)) {
      if (why) *why = problem;
      return nullptr;
    }
    m_cache.push_front({hunk, std::move(data)});
    return &m_cache.front().Data;
  }

  // Follows one map entry to its bytes. depth counts the copies followed so far; Hunk starts it at
  // 0.
  bool Decode(std::uint64_t hunk, std::vector<std::uint8_t>& out, std::string& why, int depth) {
    if (hunk >= m_map.size()) {
      why = "lies past the hunk map";
      return false;
    }
    const MapEntry& e = m_map[std::size_t(hunk)];
    switch (e.Kind) {
      case chd::Stored: {
        // Just in a file without compression does offset 0 mean a hunk of zeros; in a compressed
        // one a stored hunk goes on to the read and its CRC.
        if (e.Offset == 0 && e.Length == m_header.HunkBytes && m_header.Compressors[0] == 0) {
          std::fill(out.begin(), out.end(), 0);  // a hunk never written
          return true;
        }
        if (m_file->ReadAt(std::int64_t(e.Offset), out.data(), out.size()) != std::int64_t(out.size())) {
          why = "lies past the end of the file";
          return false;
        }
        return m_header.Compressors[0] == 0 || CheckCrc(out, e, why);
      }
      case chd::Self:
        // A hunk naming itself is caught at once, a longer circle after 16 steps. An honest chain
        // longer than that is refused as well.
        if (depth >= kMaxSelfChain || e.Offset == hunk) {
          why = "copies hunks in a loop";
          return false;
        }
        // The CRC checked is that of the hunk finally reached; a Self entry has none of its own.
        return Decode(e.Offset, out, why, depth + 1);
      case chd::Parent: why = "is kept in a parent file, which is not read"; return false;
      default: break;
    }
    // Tested before m_packed is sized, so a wrong length in the map cannot ask for more than 2
    // MiB.
    if (e.Kind > chd::Codec3 || e.Length > kMaxHunkBytes * 2 || std::int64_t(e.Offset + e.Length) > m_file->Size()) {
      why = "lies past the end of the file";
      return false;
    }
    m_packed.resize(e.Length);
    if (m_file->ReadAt(std::int64_t(e.Offset), m_packed.data(), m_packed.size()) != std::int64_t(m_packed.size())) {
      why = "cannot be read";
      return false;
    }
    // For a compressed hunk the kind is also the index of its codec among the header's four.
    if (!DecodeCd(m_header.Compressors[e.Kind], m_packed, out)) {
      why = "does not decompress";
      return false;
    }
    // Taken over the finished hunk, so it covers the sync and ECC made again by Interleave as well
    // as the decompressed bytes.
    return CheckCrc(out, e, why);
  }

  static bool CheckCrc(const std::vector<std::uint8_t>& data, const MapEntry& e, std::string& why) {
    if (Crc16(data.data(), data.size()) == e.Crc) return true;
    why = "fails its CRC";
    return false;
  }

  // The CD codecs: a bit per frame telling whether its sync and ECC were left out
  // (and are made again here), the length of the compressed main channel, the
  // main channel, then the subchannel (deflated; zstd with cdzs).
  bool DecodeCd(std::uint32_t codec, const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    const std::uint32_t frames = m_header.HunkBytes / chd::FrameBytes;
    // Eight frames need 1 byte of ECC bits and nine need 2. With the 2 length bytes of a hunk
    // under 64 KiB, the compressed data of eight frames starts at byte 3.
    const std::size_t eccBytes = (frames + 7) / 8;
    const std::size_t lengthBytes = m_header.HunkBytes < 65536 ? 2 : 3;
    const std::size_t headerBytes = eccBytes + lengthBytes;
    if (in.size() < headerBytes) return false;
    std::size_t baseBytes = 0;
    for (std::size_t k = 0; k < lengthBytes; ++k) baseBytes = (baseBytes << 8) | in[eccBytes + k];
    const std::size_t mainSize = std::size_t(frames) * cd::kRawBytes, subSize = std::size_t(frames) * 96;
    // Here the main channels of all frames come first and their subchannels after them, as they
    // were compressed; Interleave puts each frame together.
    m_work.resize(mainSize + subSize);
    std::fill(m_work.begin(), m_work.end(), 0);
    const std::uint8_t* base = in.data() + headerBytes;
    std::size_t subAt = 0;
    // Handled before baseBytes is looked at: for this codec the bytes it was read from are FLAC
    // data, so the number means nothing.
    if (codec == kCdFlac) {
      // No ECC bits nor length: FLAC frames, then the deflated subchannel.
      std::size_t used = 0;
      if (!m_flac.Decode(in.data(), in.size(), m_work.data(), mainSize / 4, FlacBlock(std::uint32_t(mainSize)), used))
        return false;
      // Nothing in the hunk says where the subchannel starts; it is wherever the FLAC frames
      // ended.
      subAt = used;
      if (!InflateDeflate(in.data() + subAt, in.size() - subAt, m_work.data() + mainSize, subSize)) return false;
      Interleave(frames, nullptr, out);
      return true;
    }
    // Must come before subIn, whose subtraction would otherwise wrap round to a huge size.
    if (headerBytes + baseBytes > in.size()) return false;
    const std::uint8_t* sub = base + baseBytes;
    const std::size_t subIn = in.size() - headerBytes - baseBytes;
    // Stays false for a codec slot of 0, which the header may have, so a hunk naming such a slot
    // fails.
    bool ok = false;
    if (codec == kCdLzma)
      ok = m_lzma.Inflate(base, baseBytes, m_work.data(), mainSize) &&
           InflateDeflate(sub, subIn, m_work.data() + mainSize, subSize);
    else if (codec == kCdZlib)
      ok = InflateDeflate(base, baseBytes, m_work.data(), mainSize) &&
           InflateDeflate(sub, subIn, m_work.data() + mainSize, subSize);
    else if (codec == kCdZstd)
      ok = InflateZstd(base, baseBytes, m_work.data(), mainSize) &&
           InflateZstd(sub, subIn, m_work.data() + mainSize, subSize);
    if (!ok) return false;
    Interleave(frames, in.data(), out);
    return true;
  }

  // Frames as stored: 2352 main-channel bytes then 96 subchannel bytes each; a
  // frame whose ECC bit is set gets its sync and ECC back (computed over the
  // header as it stands, as the writer checked them).
  void Interleave(std::uint32_t frames, const std::uint8_t* eccBits, std::vector<std::uint8_t>& out) {
    const std::size_t mainSize = std::size_t(frames) * cd::kRawBytes;
    for (std::uint32_t f = 0; f < frames; ++f) {
      std::uint8_t* frame = out.data() + std::size_t(f) * chd::FrameBytes;
      std::memcpy(frame, m_work.data() + std::size_t(f) * cd::kRawBytes, cd::kRawBytes);
      std::memcpy(frame + cd::kRawBytes, m_work.data() + mainSize + std::size_t(f) * 96, 96);
      // Bits count from the lowest: frame 10 is bit 2 of byte 1. The FLAC path passes null, and
      // its frames are left as decoded.
      if (eccBits && (eccBits[f / 8] & (1 << (f % 8)))) {
        cd::WriteSync(frame);
        cd::WriteEcc(frame, false);
      }
    }
  }

  std::shared_ptr<velByteSource> m_file;
  Header m_header;
  std::vector<MapEntry> m_map;
  // Latest used first, at most kCachedHunks entries.
  std::list<Cached> m_cache;
  // Overwritten by each decoded hunk and kept to save allocations; nothing in them outlives one
  // Decode.
  std::vector<std::uint8_t> m_work, m_packed;
  FlacFrames m_flac;
  LzmaHunks m_lzma;
};

// One track as its metadata text gives it. frames includes the pregap when that is stored in the
// file, which OpenChd tells from pgtype.
struct ChdTrack {
  int number = 0;
  std::string type, pgtype;
  std::int64_t frames = 0, pregap = 0, postgap = 0;
};

// "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:231 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"
std::optional<ChdTrack> ParseTrackText(const std::string& text) {
  ChdTrack t;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The last word has no blank after it and runs to the text's end; pos then passes the size and
    // ends the loop.
    const std::size_t blank = std::min(text.find(' ', pos), text.size());
    const std::string word = text.substr(pos, blank - pos);
    pos = blank + 1;
    const std::size_t colon = word.find(':');
    // Words without a colon are passed over, as are keys not named below, such as SUBTYPE.
    if (colon == std::string::npos) continue;
    const std::string key = word.substr(0, colon), value = word.substr(colon + 1);
    auto number = [&](std::int64_t most) -> std::optional<std::int64_t> {
      // Nine digits at most, so stoll cannot overflow or throw. Signs and blanks are refused too.
      if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
      const std::int64_t v = std::stoll(value);
      return v <= most ? std::optional(v) : std::nullopt;
    };
    if (key == "TRACK") {
      const auto v = number(kMaxCdTracks);
      if (!v) return std::nullopt;
      t.number = int(*v);
    } else if (key == "TYPE") {
      t.type = value;
    } else if (key == "PGTYPE") {
      t.pgtype = value;
    } else if (key == "FRAMES" || key == "PREGAP" || key == "POSTGAP") {
      const auto v = number(kMaxCdFrames);
      if (!v) return std::nullopt;
      (key == "FRAMES" ? t.frames : key == "PREGAP" ? t.pregap : t.postgap) = *v;
    }
  }
  // A missing TRACK leaves the number 0 and is refused. The pregap limit keeps the track length
  // from going negative when the pregap is taken off.
  if (t.number == 0 || t.pregap > t.frames) return std::nullopt;
  return t;
}

// The track types of these files, as the disc's modes.
bool ModeOfType(const std::string& type, CdTrackMode& mode) {
  struct Known {
    const char* name;
    CdTrackMode mode;
  };
  static constexpr Known kTypes[] = {
      {"MODE1", CdTrackMode::Mode1_2048},
      {"MODE1_RAW", CdTrackMode::Mode1_2352},
      {"MODE2", CdTrackMode::Mode2_2336},
      {"MODE2_FORM1", CdTrackMode::Mode1_2048},
      {"MODE2_FORM_MIX", CdTrackMode::Mode2_2336},
      {"MODE2_RAW", CdTrackMode::Mode2_2352},
      {"AUDIO", CdTrackMode::Audio},
  };
  for (const Known& k : kTypes)
    if (type == k.name) {
      mode = k.mode;
      return true;
    }
  // An unknown type makes OpenChd refuse the file, since its frames could not be read rightly
  // without a mode.
  return false;
}

// why continues the sentence and so begins with a verb, as in "has a cut header".
CdOpenResult Fail(const std::string& why) { return {nullptr, "the CHD file " + why}; }

}  // namespace

bool IsChd(velByteSource& file) {
  std::uint8_t magic[8] = {};
  return file.ReadAt(0, magic, 8) == 8 && std::memcmp(magic, "MComprHD", 8) == 0;
}

CdOpenResult OpenChd(const std::shared_ptr<velByteSource>& file, const std::string& name) {
  std::array<std::uint8_t, chd::HeaderBytes> hb{};
  // Only 16 bytes are asked for at this point, so a file of another version is named as such
  // before the full header is required.
  if (file->ReadAt(0, hb.data(), 16) != 16 || std::memcmp(hb.data(), "MComprHD", 8) != 0)
    return Fail("has no CHD header");
  const std::uint32_t version = BE32(hb.data() + chd::Version);
  if (version != 5) return Fail("is of version " + std::to_string(version) + "; only version 5 is read");
  if (file->ReadAt(0, hb.data(), hb.size()) != std::int64_t(hb.size()) || BE32(hb.data() + chd::Length) != 124)
    return Fail("has a cut header");
  Header h;
  for (int i = 0; i < 4; ++i) h.Compressors[std::size_t(i)] = BE32(hb.data() + chd::Compressors + 4 * i);
  h.LogicalBytes = BE64(hb.data() + chd::LogicalBytes);
  h.MapOffset = BE64(hb.data() + chd::MapOffset);
  h.MetaOffset = BE64(hb.data() + chd::MetaOffset);
  h.HunkBytes = BE32(hb.data() + chd::HunkBytes);
  h.UnitBytes = BE32(hb.data() + chd::UnitBytes);
  bool parent = false;
  for (int i = 0; i < 20; ++i) parent = parent || hb[chd::ParentSha1 + std::size_t(i)] != 0;
  if (parent) return Fail("needs a parent file, which is not read");
  // These tests come before the map is read, because HunkBytes and UnitBytes are divisors from
  // there on and HunkBytes sizes the buffers.
  if (h.UnitBytes != chd::FrameBytes || h.HunkBytes == 0 || h.HunkBytes % chd::FrameBytes != 0 ||
      h.HunkBytes > kMaxHunkBytes)
    return Fail("does not hold a CD (its hunks are not of whole frames)");
  for (std::uint32_t c : h.Compressors)
    if (c != 0 && c != kCdLzma && c != kCdZlib && c != kCdFlac && c != kCdZstd)
      return Fail("uses a codec other than cdlz, cdzl, cdfl and cdzs");
  // No CD holds more frames than kMaxCdFrames, with each track's padding.
  const std::uint64_t mostBytes = std::uint64_t(kMaxCdFrames + kMaxCdTracks * chd::TrackPadding) * chd::FrameBytes;
  // Also limits HunkCount, and with it the memory taken for the map.
  if (h.LogicalBytes > mostBytes) return Fail("is larger than any CD");
  // Rounded up, as the last hunk may be partly used: 20000 bytes in hunks of 19584 make 2.
  h.HunkCount = (h.LogicalBytes + h.HunkBytes - 1) / h.HunkBytes;
  std::vector<MapEntry> map;
  std::string why;
  // No first codec means a file written without compression, whose map has the plain form.
  if (!(h.Compressors[0] == 0 ? ReadPlainMap(*file, h, map, why) : ReadCompressedMap(*file, h, map, why)))
    return Fail(why);

  // The track list: one metadata entry per track, in a chain bounded by count.
  std::vector<ChdTrack> tracks;
  std::uint64_t meta = h.MetaOffset;
  for (int n = 0; meta != 0 && n < kMaxMetaEntries; ++n) {
    std::array<std::uint8_t, chd::MetaHeaderBytes> mh{};
    if (file->ReadAt(std::int64_t(meta), mh.data(), mh.size()) != std::int64_t(mh.size()))
      return Fail("has a metadata entry past its end");
    const std::uint32_t tag = BE32(mh.data());
    // The length is three bytes; byte 4 before it is not part of it. The offset of the next entry
    // follows at byte 8, and 0 there ends the chain.
    const std::uint32_t length = (std::uint32_t(mh[5]) << 16) | (std::uint32_t(mh[6]) << 8) | mh[7];
    if ((tag == kTrackMeta || tag == kOldTrackMeta) && length < 1024) {
      std::string text(length, '\0');
      if (file->ReadAt(std::int64_t(meta + chd::MetaHeaderBytes), text.data(), length) != std::int64_t(length))
        return Fail("has a metadata entry past its end");
      // Cuts the text at its first zero byte, so an end mark stored with it does not become part
      // of the last value.
      text.resize(std::strlen(text.c_str()));
      const auto t = ParseTrackText(text);
      if (!t) return Fail("has a track entry that cannot be read: " + text.substr(0, 100));
      if (tracks.size() >= std::size_t(kMaxCdTracks)) return Fail("names more tracks than a CD has");
      tracks.push_back(*t);
    }
    meta = BE64(mh.data() + 8);
  }
  if (tracks.empty()) return Fail("names no CD track");
  // Positions below are sums over the tracks before, so they must be in disc order whatever order
  // the chain had.
  std::sort(tracks.begin(), tracks.end(), [](const ChdTrack& a, const ChdTrack& b) { return a.number < b.number; });

  auto disc = std::make_shared<velCdDisc>();
  disc->Format = "CHD v5";
  auto source = std::make_shared<velChdSource>(file, h, std::move(map));
  const std::int64_t storedFrames = std::int64_t(h.LogicalBytes / chd::FrameBytes);
  disc->Files.push_back({name, source});
  // frame counts the frames stored in the file and lba those on the disc. They drift apart:
  // padding exists only in the file, a pregap that is not stored only on the disc.
  std::int64_t frame = 0, lba = 0;
  for (const ChdTrack& c : tracks) {
    CdTrack t;
    t.Number = c.number;
    if (!ModeOfType(c.type, t.Mode)) return Fail("has a track of type " + c.type.substr(0, 20) + ", which is not read");
    // A pregap whose type starts with V is stored with the track's frames.
    const bool storedPregap = !c.pgtype.empty() && c.pgtype[0] == 'V';
    // With 300 frames and a stored pregap of 150, the data starts 150 frames in and is 150 long;
    // if the pregap is not stored, all 300 frames are data.
    const std::int64_t pregapInFile = storedPregap ? c.pregap : 0;
    t.File = 0;
    t.Stride = chd::FrameBytes;
    t.Offset = (frame + pregapInFile) * chd::FrameBytes;
    t.Length = c.frames - pregapInFile;
    t.Pregap = c.pregap;
    t.Postgap = c.postgap;
    t.BigEndianAudio = IsAudioMode(t.Mode);
    // A track that reaches past the logical bytes keeps its full Length, and StoredFrames tells
    // how much of it is there, down to 0.
    t.StoredFrames = std::clamp<std::int64_t>(storedFrames - frame - pregapInFile, 0, t.Length);
    // A first track of 231 frames without gaps ends at 231; a second one with a pregap of 150 then
    // starts at 381.
    t.Start = lba + c.pregap;
    lba = t.Start + t.Length + c.postgap;
    // Rounds up to whole padding steps, since the next track starts on one: with steps of 4, 231
    // frames take up 232.
    frame += (c.frames + chd::TrackPadding - 1) / chd::TrackPadding * chd::TrackPadding;
    if (lba > kMaxCdFrames) return Fail("has tracks that run past the end of any CD");
    disc->Tracks.push_back(t);
  }
  return {disc, {}};
}

}  // namespace vel
