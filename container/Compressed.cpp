// Compressed images browsed without unpacking them where the stream allows
// random access: an xz file's blocks found from its index, a zstd file's frames
// found by walking their headers (the seekable format is such a series of
// frames), a gzip member's access points found in one pass, each decoded on
// demand into a cache of fixed size. A stream of one large block or frame, a
// gzip file of several members and a bzip2 stream are unpacked once into a
// temporary file that nothing else can see and that goes when the disk closes.
#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // the frame header reader, which the shared library exports
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "container/BlockDisk.h"
#include "container/ContainerFormats.h"
#include "container/Probes.h"

namespace vel {
namespace {

std::int64_t g_unpackLimit = INT64_MAX;

enum class Codec : std::uint8_t { Gzip, Xz, Zstd, Bzip2 };
constexpr std::size_t kPieceCacheBytes = 96 << 20;
constexpr std::int64_t kMaxPieceBytes = 64 << 20;  // a larger block or frame is unpacked to a file instead
constexpr std::size_t kMaxPieces = 1 << 22;
constexpr std::size_t kInputChunk = 1 << 20;
constexpr std::int64_t kFreeSpaceMargin = 64 << 20;

const char* CodecName(Codec c) {
  switch (c) {
    case Codec::Gzip: return "gzip";
    case Codec::Xz: return "xz";
    case Codec::Zstd: return "zstd";
    case Codec::Bzip2: return "bzip2";
  }
  return "";
}

std::optional<Codec> Detect(velByteSource& source) {
  std::uint8_t h[6] = {};
  if (source.ReadAt(0, h, sizeof h) < 4) return std::nullopt;
  if (h[0] == 0x1f && h[1] == 0x8b && h[2] == 8) return Codec::Gzip;
  if (std::memcmp(h,
                  "\xFD"
                  "7zXZ\0",
                  6) == 0)
    return Codec::Xz;
  if (std::memcmp(h, "\x28\xB5\x2F\xFD", 4) == 0) return Codec::Zstd;
  const std::uint32_t magic = Le32(h);
  if ((magic & 0xFFFFFFF0U) == 0x184D2A50U) return Codec::Zstd;  // a skippable frame first (seek tables sit last)
  if (h[0] == 'B' && h[1] == 'Z' && h[2] == 'h' && h[3] >= '1' && h[3] <= '9') return Codec::Bzip2;
  return std::nullopt;
}

// One independently decodable piece of the stream: an xz block or a zstd frame.
struct Piece {
  std::int64_t Start;   // in the disk
  std::int64_t Bytes;   // decoded
  std::int64_t At;      // in the compressed file
  std::int64_t Packed;  // compressed bytes
  // A gzip access point: the bits of the byte before At that begin the piece, and
  // the 32 KiB of output before it, which its back references may reach.
  int Bits = 0;
  std::vector<std::uint8_t> Window = {};
};

constexpr std::size_t kGzipWindow = 32768;
constexpr std::int64_t kGzipSpan = 8 << 20;   // output between access points
constexpr std::size_t kMaxGzipPoints = 2048;  // 64 MiB of windows at most; a larger stream is unpacked instead

class velPiecesDisk final : public velContainerDisk {
public:
  velPiecesDisk(std::shared_ptr<velByteSource> file, Codec codec, std::vector<Piece> pieces, std::uint32_t xzCheck)
      : m_file(std::move(file)),
        m_codec(codec),
        m_pieces(std::move(pieces)),
        m_check(xzCheck),
        m_cache(kPieceCacheBytes) {
    m_size = m_pieces.empty() ? 0 : m_pieces.back().Start + m_pieces.back().Bytes;
  }
  std::string Format() const override { return std::string(CodecName(m_codec)) + " stream"; }
  std::int64_t Size() const override { return m_size; }
  TFacts Facts() const override {
    return {TextFact("Container", "container_format", Format()), IntegerFact("Unpacked size", "virtual_size", m_size),
            IntegerFact("Compressed size", "allocated_size", m_file->Size()),
            IntegerFact(m_codec == Codec::Xz     ? "Blocks"
                        : m_codec == Codec::Zstd ? "Frames"
                                                 : "Access points",
                        "blocks", std::int64_t(m_pieces.size())),
            IntegerFact("Pieces decoded", "blocks_decoded", m_decoded)};
  }
  // How many pieces have been decoded since opening (the cache's misses).
  std::int64_t Decoded() const { return m_decoded; }

  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, size);
    if (offset < 0) return -1;
    if (offset >= m_size) return 0;
    const std::int64_t end = std::min<std::int64_t>(m_size, offset + std::int64_t(size));
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                               [](std::int64_t o, const Piece& p) { return o < p.Start; });
    if (it != m_pieces.begin()) --it;
    bool failed = false;
    for (; it != m_pieces.end() && it->Start < end; ++it) {
      const std::int64_t from = std::max(offset, it->Start), to = std::min(end, it->Start + it->Bytes);
      if (to <= from) continue;
      const std::size_t index = std::size_t(it - m_pieces.begin());
      const std::vector<std::uint8_t>* bytes = m_cache.Find(std::int64_t(index));
      if (!bytes && !m_failed.count(index)) {
        std::vector<std::uint8_t> decoded;
        std::string reason;
        ++m_decoded;
        if (Decode(*it, decoded, reason))
          bytes = &m_cache.Keep(std::int64_t(index), std::move(decoded));
        else
          m_failed[index] = reason;
      }
      if (!bytes) {
        failed = true;
        continue;
      }
      std::memcpy(out + (from - offset), bytes->data() + (from - it->Start), std::size_t(to - from));
    }
    return failed ? -1 : end - offset;
  }

  std::vector<ContainerRange> UnreadableRanges() override {
    std::vector<ContainerRange> ranges;
    for (const auto& [index, reason] : m_failed) ranges.push_back({m_pieces[index].Start, m_pieces[index].Bytes});
    return ranges;
  }

  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override {
    for (const auto& [index, reason] : m_failed) {
      const Piece& p = m_pieces[index];
      if (p.Start < offset + size && p.Start + p.Bytes > offset) return reason;
    }
    return {};
  }

private:
  bool Decode(const Piece& piece, std::vector<std::uint8_t>& out, std::string& reason);

  std::shared_ptr<velByteSource> m_file;
  Codec m_codec;
  std::vector<Piece> m_pieces;
  std::uint32_t m_check;
  std::int64_t m_size = 0;
  std::int64_t m_decoded = 0;
  velUnitCache m_cache;
  std::map<std::size_t, std::string> m_failed;
};

bool velPiecesDisk::Decode(const Piece& piece, std::vector<std::uint8_t>& out, std::string& reason) {
  const std::string what = std::string(m_codec == Codec::Xz     ? "block at byte "
                                       : m_codec == Codec::Zstd ? "frame at byte "
                                                                : "span at byte ") +
                           std::to_string(piece.At) + " of the compressed file";
  std::vector<std::uint8_t> packed(std::size_t(piece.Packed));
  if (!ReadExact(*m_file, piece.At, packed.data(), packed.size())) {
    reason = "the " + what + " cannot be read";
    return false;
  }
  out.assign(std::size_t(piece.Bytes), 0);
  if (m_codec == Codec::Gzip) {
    // Raw deflate from the access point: the partial byte first, then the window as dictionary.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::size_t skip = 0;
    bool ok = true;
    if (piece.Bits > 0) {
      ok = inflatePrime(&z, piece.Bits, packed[0] >> (8 - piece.Bits)) == Z_OK;
      skip = 1;
    }
    if (ok && !piece.Window.empty())
      ok = inflateSetDictionary(&z, piece.Window.data(), uInt(piece.Window.size())) == Z_OK;
    if (ok) {
      z.next_in = packed.data() + skip;
      z.avail_in = uInt(packed.size() - skip);
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      const int r = inflate(&z, Z_FINISH);
      ok = (r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR) && z.avail_out == 0;
    }
    inflateEnd(&z);
    if (!ok)
      reason = "the deflate data from byte " + std::to_string(piece.At) + " of the compressed file does not inflate";
    return ok;
  }
  if (m_codec == Codec::Zstd) {
    const std::size_t r = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
    if (ZSTD_isError(r) || r != out.size()) {
      reason = "the " + what + " does not decompress";
      return false;
    }
    return true;
  }
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_block block{};
  block.version = 1;
  block.check = lzma_check(m_check);
  block.filters = filters;
  block.header_size = lzma_block_header_size_decode(packed[0]);
  bool ok = packed[0] != 0 && block.header_size <= packed.size() &&
            lzma_block_header_decode(&block, nullptr, packed.data()) == LZMA_OK;
  if (ok) {
    lzma_stream z = LZMA_STREAM_INIT;
    ok = lzma_block_decoder(&z, &block) == LZMA_OK;
    if (ok) {
      z.next_in = packed.data() + block.header_size;
      z.avail_in = packed.size() - block.header_size;
      z.next_out = out.data();
      z.avail_out = out.size();
      const lzma_ret r = lzma_code(&z, LZMA_FINISH);
      ok = (r == LZMA_STREAM_END || r == LZMA_OK) && z.avail_out == 0;
      lzma_end(&z);
    }
    for (int i = 0; filters[i].id != LZMA_VLI_UNKNOWN && i < LZMA_FILTERS_MAX; ++i) std::free(filters[i].options);
  }
  if (!ok) reason = "the " + what + " does not decompress";
  return ok;
}

// The blocks of a one-stream xz file, from its index; empty when the index cannot be read.
std::vector<Piece> XzBlocks(velByteSource& file, std::uint32_t& check) {
  const std::int64_t size = file.Size();
  std::uint8_t footer[LZMA_STREAM_HEADER_SIZE];
  lzma_stream_flags flags{};
  if (size < 2 * LZMA_STREAM_HEADER_SIZE || !ReadExact(file, size - LZMA_STREAM_HEADER_SIZE, footer, sizeof footer) ||
      lzma_stream_footer_decode(&flags, footer) != LZMA_OK)
    return {};
  const std::int64_t indexAt = size - LZMA_STREAM_HEADER_SIZE - std::int64_t(flags.backward_size);
  if (flags.backward_size > std::uint64_t(size) || indexAt < LZMA_STREAM_HEADER_SIZE ||
      flags.backward_size > (64u << 20))
    return {};
  std::vector<std::uint8_t> raw(std::size_t(flags.backward_size));
  if (!ReadExact(file, indexAt, raw.data(), raw.size())) return {};
  lzma_index* index = nullptr;
  std::uint64_t memlimit = 256u << 20;
  std::size_t pos = 0;
  if (lzma_index_buffer_decode(&index, &memlimit, nullptr, raw.data(), &pos, raw.size()) != LZMA_OK) return {};
  std::vector<Piece> pieces;
  lzma_index_iter iter;
  lzma_index_iter_init(&iter, index);
  bool sound = true;
  while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK) && pieces.size() < kMaxPieces) {
    // Offsets counted from the file's start (one stream), its header included.
    const auto at = std::int64_t(iter.block.compressed_file_offset);
    const auto packed = std::int64_t(iter.block.total_size);
    if (at < 0 || packed <= 0 || at + packed > indexAt ||
        iter.block.uncompressed_size > std::uint64_t(kMaxPieceBytes) * 4)
      sound = false;
    pieces.push_back(
        {std::int64_t(iter.block.uncompressed_file_offset), std::int64_t(iter.block.uncompressed_size), at, packed});
  }
  lzma_index_end(index, nullptr);
  check = std::uint32_t(flags.check);
  return sound ? pieces : std::vector<Piece>{};
}

// The frames of a zstd file, walked header by header; empty when one does not
// record its size or the walk meets damage.
std::vector<Piece> ZstdFrames(velByteSource& file) {
  std::vector<Piece> pieces;
  const std::int64_t size = file.Size();
  std::int64_t at = 0, start = 0;
  // Each step advances by a header of at least 3 bytes, so the walk ends within the file.
  while (at < size && pieces.size() < kMaxPieces) {
    std::uint8_t h[ZSTD_FRAMEHEADERSIZE_MAX] = {};
    const std::int64_t got = file.ReadAt(at, h, sizeof h);
    if (got < 8) return {};
    const std::uint32_t magic = Le32(h);
    if ((magic & 0xFFFFFFF0U) == 0x184D2A50U) {  // skippable: a seek table, metadata
      at += 8 + std::int64_t(Le32(h + 4));
      continue;
    }
    ZSTD_frameHeader frame{};
    if (ZSTD_getFrameHeader(&frame, h, std::size_t(got)) != 0 || frame.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN ||
        frame.frameType != ZSTD_frame)
      return {};
    const std::int64_t frameStart = at;
    at += frame.headerSize;
    for (bool last = false; !last;) {
      std::uint8_t b[3];
      if (!ReadExact(file, at, b, 3)) return {};
      const std::uint32_t header = b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16);
      last = header & 1;
      const std::uint32_t type = (header >> 1) & 3, blockSize = header >> 3;
      if (type == 3) return {};
      at += 3 + (type == 1 ? 1 : blockSize);
    }
    if (frame.checksumFlag) at += 4;
    if (at > size || frame.frameContentSize > std::uint64_t(kMaxPieceBytes) * 4) return {};
    pieces.push_back({start, std::int64_t(frame.frameContentSize), frameStart, at - frameStart});
    start += std::int64_t(frame.frameContentSize);
  }
  return pieces;
}

// The access points of a one-member gzip file, found in one pass of inflate as
// zlib's zran example does: at a deflate block boundary every kGzipSpan bytes of
// output, where it began in the input (and in which bit) and the 32 KiB before it.
// Empty when the stream is damaged, holds several members or needs too many points.
std::vector<Piece> GzipPoints(velByteSource& file, const std::string& fileName) {
  std::vector<Piece> points;
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  std::vector<std::uint8_t> input(1 << 16), window(kGzipWindow);
  std::int64_t at = 0, totalIn = 0, totalOut = 0, last = 0;
  const std::int64_t size = file.Size();
  int r = Z_OK;
  bool sound = true;
  z.avail_out = 0;
  while (sound && r != Z_STREAM_END) {
    const auto n = std::size_t(std::min<std::int64_t>(std::int64_t(input.size()), size - at));
    if (n == 0 || file.ReadAt(at, input.data(), n) != std::int64_t(n)) {
      sound = false;
      break;
    }
    at += std::int64_t(n);
    if (at % (16 << 20) < std::int64_t(n) && !ReportContainerProgress("Indexing " + fileName, at, size)) {
      sound = false;
      break;
    }
    z.next_in = input.data();
    z.avail_in = uInt(n);
    do {
      if (z.avail_out == 0) {
        z.next_out = window.data();
        z.avail_out = uInt(window.size());
      }
      totalIn += z.avail_in;
      totalOut += z.avail_out;
      r = inflate(&z, Z_BLOCK);
      totalIn -= z.avail_in;
      totalOut -= z.avail_out;
      if (r != Z_OK && r != Z_STREAM_END) {
        sound = false;
        break;
      }
      if (r == Z_STREAM_END) break;
      // At the end of a block header that is not the last block's: an access point.
      if ((z.data_type & 128) && !(z.data_type & 64) && (totalOut == 0 || totalOut - last > kGzipSpan)) {
        if (points.size() >= kMaxGzipPoints) {
          sound = false;
          break;
        }
        Piece p{totalOut, 0, totalIn, 0, z.data_type & 7, {}};
        if (totalOut > 0) {
          const std::size_t left = z.avail_out;
          p.Window.resize(kGzipWindow);
          std::memcpy(p.Window.data(), window.data() + kGzipWindow - left, left);
          std::memcpy(p.Window.data() + left, window.data(), kGzipWindow - left);
        }
        points.push_back(std::move(p));
        last = totalOut;
      }
    } while (z.avail_in != 0);
  }
  // What follows the member: nothing, or zeros some writers pad with; another member is unpacked instead.
  if (sound && r == Z_STREAM_END) {
    std::vector<std::uint8_t> rest(std::size_t(std::min<std::int64_t>(4096, size - totalIn)));
    if (!rest.empty() && file.ReadAt(totalIn, rest.data(), rest.size()) > 0 && rest[0] != 0) sound = false;
  }
  inflateEnd(&z);
  if (!sound || r != Z_STREAM_END || points.empty()) return {};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::int64_t end = i + 1 < points.size() ? points[i + 1].Start : totalOut;
    const std::int64_t inEnd = i + 1 < points.size() ? points[i + 1].At + 1 : totalIn;
    points[i].Bytes = end - points[i].Start;
    if (points[i].Bits > 0) --points[i].At;  // the byte holding its first bits
    points[i].Packed = std::min(size, inEnd) - points[i].At;
  }
  std::erase_if(points, [](const Piece& p) { return p.Bytes <= 0; });
  return points;
}

// The unpacked copy of a stream without random access.
class velUnpackedDisk final : public velContainerDisk {
public:
  velUnpackedDisk(int fd, std::int64_t size, Codec codec, std::int64_t packed, std::int64_t expected,
                  std::string damage)
      : m_fd(fd), m_size(size), m_codec(codec), m_packed(packed), m_expected(expected), m_damage(std::move(damage)) {}
  ~velUnpackedDisk() override { ::close(m_fd); }
  velUnpackedDisk(const velUnpackedDisk&) = delete;
  velUnpackedDisk& operator=(const velUnpackedDisk&) = delete;

  std::string Format() const override { return std::string(CodecName(m_codec)) + " stream"; }
  std::int64_t Size() const override { return std::max(m_size, m_expected); }
  int Fd() const override { return m_damage.empty() ? m_fd : -1; }
  std::vector<std::string> Problems() const override {
    return m_damage.empty() ? std::vector<std::string>{} : std::vector<std::string>{m_damage};
  }
  TFacts Facts() const override {
    return {TextFact("Container", "container_format", Format()), IntegerFact("Unpacked size", "virtual_size", Size()),
            IntegerFact("Compressed size", "allocated_size", m_packed),
            TextFact("Browsed through", "unpacked_copy", "a temporary unpacked copy")};
  }
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, size);
    if (offset < 0) return -1;
    const std::int64_t end = std::min<std::int64_t>(Size(), offset + std::int64_t(size));
    if (offset >= end) return 0;
    const std::int64_t have = std::min(end, m_size);
    for (std::int64_t done = offset; done < have;) {
      const ssize_t n = ::pread(m_fd, out + (done - offset), std::size_t(have - done), done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      done += n;
    }
    return end > m_size ? -1 : end - offset;  // what the damaged stream never gave
  }
  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override {
    return offset + size > m_size && !m_damage.empty() ? m_damage : std::string();
  }
  std::vector<ContainerRange> UnreadableRanges() override {
    if (m_expected > m_size) return {{m_size, m_expected - m_size}};
    return {};
  }

private:
  int m_fd;
  std::int64_t m_size;
  Codec m_codec;
  std::int64_t m_packed;
  std::int64_t m_expected;
  std::string m_damage;
};

// Feeds the whole stream through its decoder into sink; false with error set at
// the first damage (sink keeps what came before it).
using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;
bool Unpack(velByteSource& file, Codec codec, const Sink& sink, std::string& error, std::int64_t* position = nullptr) {
  std::vector<std::uint8_t> in(kInputChunk), out(kInputChunk);
  std::int64_t at = 0;
  const std::int64_t size = file.Size();
  const auto refill = [&](std::size_t& avail) {
    if (position) *position = at;
    avail = std::size_t(std::min<std::int64_t>(std::int64_t(in.size()), size - at));
    if (avail > 0 && file.ReadAt(at, in.data(), avail) != std::int64_t(avail)) return false;
    at += std::int64_t(avail);
    return true;
  };
  std::size_t avail = 0;
  const std::string damaged = std::string("the ") + CodecName(codec) + " stream is damaged";
  const std::string early = std::string("the ") + CodecName(codec) + " stream ends early";
  if (codec == Codec::Zstd) {
    ZSTD_DCtx* z = ZSTD_createDCtx();
    std::size_t last = 1;
    bool ok = true;
    while (ok && refill(avail) && avail > 0) {
      ZSTD_inBuffer i{in.data(), avail, 0};
      while (ok && i.pos < i.size) {
        ZSTD_outBuffer o{out.data(), out.size(), 0};
        last = ZSTD_decompressStream(z, &o, &i);
        if (ZSTD_isError(last)) {
          error = damaged;
          ok = false;
        } else if (!sink(out.data(), o.pos)) {
          ok = false;
        }
      }
    }
    ZSTD_freeDCtx(z);
    if (ok && last != 0) error = early;
    return ok && last == 0;
  }
  if (codec == Codec::Xz) {
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&z, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) return false;
    lzma_ret r = LZMA_OK;
    lzma_action action = LZMA_RUN;
    while (true) {
      if (z.avail_in == 0 && action == LZMA_RUN) {
        if (!refill(avail)) break;
        z.next_in = in.data();
        z.avail_in = avail;
        if (at >= size) action = LZMA_FINISH;
      }
      z.next_out = out.data();
      z.avail_out = out.size();
      r = lzma_code(&z, action);
      if (!sink(out.data(), out.size() - z.avail_out)) {
        lzma_end(&z);
        return false;
      }
      if (r != LZMA_OK) break;
    }
    lzma_end(&z);
    if (r != LZMA_STREAM_END) error = r == LZMA_BUF_ERROR ? early : damaged;
    return r == LZMA_STREAM_END;
  }
  if (codec == Codec::Gzip) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
    int r = Z_OK;
    bool ended = false;
    while (true) {
      if (z.avail_in == 0) {
        if (!refill(avail) || avail == 0) break;
        z.next_in = in.data();
        z.avail_in = uInt(avail);
      }
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      r = inflate(&z, Z_NO_FLUSH);
      if (!sink(out.data(), out.size() - z.avail_out)) {
        inflateEnd(&z);
        return false;
      }
      ended = r == Z_STREAM_END;
      if (ended) {
        // Another member may follow (pigz, concatenated files); trailing zeros end it.
        if (z.avail_in == 0 && !(refill(avail) && avail > 0)) break;
        if (z.avail_in == 0) {
          z.next_in = in.data();
          z.avail_in = uInt(avail);
        }
        if (z.next_in[0] != 0x1f) break;
        inflateReset(&z);
        ended = false;
        continue;
      }
      if (r != Z_OK && r != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    if (!ended) error = r == Z_OK || r == Z_BUF_ERROR ? early : damaged;
    return ended;
  }
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return false;
  int r = BZ_OK;
  bool ended = false;
  while (true) {
    if (z.avail_in == 0) {
      if (!refill(avail) || avail == 0) break;
      z.next_in = reinterpret_cast<char*>(in.data());
      z.avail_in = unsigned(avail);
    }
    z.next_out = reinterpret_cast<char*>(out.data());
    z.avail_out = unsigned(out.size());
    r = BZ2_bzDecompress(&z);
    if (!sink(out.data(), out.size() - z.avail_out)) {
      BZ2_bzDecompressEnd(&z);
      return false;
    }
    ended = r == BZ_STREAM_END;
    if (ended) {
      // bzip2 -c a b > ab and pbzip2 write several streams one after another.
      if (z.avail_in == 0 && !(refill(avail) && avail > 0)) break;
      if (z.avail_in == 0) {
        z.next_in = reinterpret_cast<char*>(in.data());
        z.avail_in = unsigned(avail);
      }
      if (z.next_in[0] != 'B') break;
      const unsigned left = z.avail_in;
      char* next = z.next_in;
      BZ2_bzDecompressEnd(&z);
      z = {};
      if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return false;
      z.next_in = next;
      z.avail_in = left;
      ended = false;
      continue;
    }
    if (r != BZ_OK) break;
  }
  BZ2_bzDecompressEnd(&z);
  if (!ended) error = r == BZ_OK ? early : damaged;
  return ended;
}

// The size the stream records for its unpacked data, or -1.
std::int64_t RecordedSize(velByteSource& file, Codec codec) {
  if (codec == Codec::Gzip) {
    // ISIZE: the size modulo 2^32 of the last member; a hint for the space check only.
    std::uint8_t t[4];
    return file.Size() > 18 && ReadExact(file, file.Size() - 4, t, 4) ? std::int64_t(Le32(t)) : -1;
  }
  return -1;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

std::int64_t FreeBytes(int fd) {
  struct statvfs vs {};
  return ::fstatvfs(fd, &vs) == 0 ? std::int64_t(vs.f_bavail) * std::int64_t(vs.f_frsize) : -1;
}

// expected: the unpacked size for the space check; trusted: whether the stream
// records it soundly (then a stream damaged part way keeps its full size).
ContainerOpen UnpackToTemp(const std::shared_ptr<velByteSource>& file, Codec codec, std::int64_t expected, bool trusted,
                           const std::string& fileName) {
  const std::string folder = TempFolder();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string path = folder + "/vellicor-unpacked-XXXXXX";
    fd = ::mkstemp(path.data());
    if (fd >= 0) ::unlink(path.c_str());  // gone when closed, whatever happens
  }
  if (fd < 0)
    return ContainerOpen::Refused(fileName + ": no temporary file can be made in " + folder +
                                  " to unpack it: " + std::strerror(errno));
  const std::int64_t free = FreeBytes(fd);
  if (expected > 0 && free >= 0 && free < expected + kFreeSpaceMargin) {
    ::close(fd);
    return ContainerOpen::Refused(fileName + ": unpacking it needs " + SizeFact(expected) + " in " + folder +
                                  ", which has " + SizeFact(free) + " free");
  }
  const std::string overLimit =
      fileName + ": its unpacked copy would take more than " + SizeFact(g_unpackLimit) + ", the most allowed for one";
  if (expected > g_unpackLimit) {
    ::close(fd);
    return ContainerOpen::Refused(overLimit);
  }
  std::int64_t written = 0, checkedAt = 0, reportedAt = 0, consumed = 0;
  std::string error, refusal;
  const bool ended = Unpack(
      *file, codec,
      [&](const std::uint8_t* p, std::size_t n) {
        if (std::int64_t(n) > g_unpackLimit - written) {
          refusal = overLimit;
          return false;
        }
        for (std::size_t done = 0; done < n;) {
          const ssize_t w = ::pwrite(fd, p + done, n - done, written);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) {
            refusal = fileName + ": the unpacked copy cannot be written in " + folder + ": " + std::strerror(errno);
            return false;
          }
          done += std::size_t(w);
          written += w;
        }
        if (written - reportedAt >= (64 << 20)) {
          reportedAt = written;
          // Counted in the compressed file, whose size is known when the unpacked size is not.
          if (!ReportContainerProgress("Unpacking " + fileName, consumed, file->Size())) {
            refusal = fileName + ": unpacking was stopped";
            return false;
          }
        }
        // The size is unknown beforehand: keep a margin free as the copy grows.
        if (written - checkedAt > (256 << 20)) {
          checkedAt = written;
          const std::int64_t left = FreeBytes(fd);
          if (left >= 0 && left < kFreeSpaceMargin) {
            refusal = fileName + ": unpacking it would fill " + folder;
            return false;
          }
        }
        return true;
      },
      error, &consumed);
  if (!refusal.empty()) {
    ::close(fd);
    return ContainerOpen::Refused(refusal);
  }
  if (!ended && written == 0) {
    ::close(fd);
    return ContainerOpen::Refused(fileName + ": " + (error.empty() ? "the stream cannot be unpacked" : error));
  }
  // A stream damaged part way: what came before the damage is the disk's start.
  return ContainerOpen::Opened(std::make_shared<velUnpackedDisk>(
      fd, written, codec, file->Size(), ended || !trusted ? -1 : expected,
      ended ? std::string() : error + " after " + std::to_string(written) + " unpacked bytes"));
}

}  // namespace

void SetUnpackedCopyLimit(std::int64_t bytes) { g_unpackLimit = bytes; }

ContainerOpen ProbeCompressed(ProbeArgs outer, const std::string& fileName) {
  const std::optional<Codec> codec = Detect(*outer);
  if (!codec) return ContainerOpen::NotMine();
  std::vector<Piece> pieces;
  std::uint32_t check = 0;
  if (*codec == Codec::Xz) pieces = XzBlocks(*outer, check);
  if (*codec == Codec::Zstd) pieces = ZstdFrames(*outer);
  if (*codec == Codec::Gzip) pieces = GzipPoints(*outer, fileName);
  const bool random = !pieces.empty() && std::all_of(pieces.begin(), pieces.end(),
                                                     [](const Piece& p) { return p.Bytes <= kMaxPieceBytes; });
  if (random) return ContainerOpen::Opened(std::make_shared<velPiecesDisk>(outer, *codec, std::move(pieces), check));
  std::int64_t expected = RecordedSize(*outer, *codec);
  if (!pieces.empty()) expected = pieces.back().Start + pieces.back().Bytes;
  return UnpackToTemp(outer, *codec, expected, !pieces.empty(), fileName);
}

}  // namespace vel
