/*
 * Presents a compressed image as a forward-only stream of its decompressed bytes. The first bytes
 * of the file tell the format; Open() starts the matching decoder and looks for a recorded size.
 * Read() then alternates between refilling the input block and running the decoder, until the
 * request is filled, the data ends or an error occurs. Four libraries sit behind one Run() step,
 * which moves the input and output pointers and answers whether to go on. Once the end or an error
 * is recorded, further reads deliver nothing.
 */
#include "capture/CompressedImage.h"

#include <bzlib.h>
#include <lzma.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vel {
namespace {

constexpr std::size_t kInputBlock = 1 << 20;
constexpr std::uint8_t kGzipMagic[] = {0x1F, 0x8B};
constexpr std::uint8_t kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::uint8_t kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::uint8_t kBzip2Magic[] = {'B', 'Z', 'h'};

// N comes from the array itself, so the length check and the comparison agree and a short head is
// not read past its end.
template <std::size_t N>
bool StartsWith(const std::uint8_t* head, std::size_t size, const std::uint8_t (&magic)[N]) {
  return size >= N && std::memcmp(head, magic, N) == 0;
}

// Reads errno, so it must be called before anything else can change it.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// The longest signature, that of xz, has 6 bytes; a shorter head makes an xz file look
// uncompressed.
TCompression DetectCompression(const std::uint8_t* head, std::size_t size) {
  if (StartsWith(head, size, kGzipMagic)) return TCompression::Gzip;
  if (StartsWith(head, size, kXzMagic)) return TCompression::Xz;
  if (StartsWith(head, size, kZstdMagic)) return TCompression::Zstd;
  // "BZh" then the block size digit 1-9.
  if (StartsWith(head, size, kBzip2Magic) && size > 3 && head[3] >= '1' && head[3] <= '9') return TCompression::Bzip2;
  return TCompression::None;
}

const char* CompressionName(TCompression kind) {
  switch (kind) {
    case TCompression::Gzip: return "gzip";
    case TCompression::Xz: return "xz";
    case TCompression::Zstd: return "zstd";
    case TCompression::Bzip2: return "bzip2";
    case TCompression::None: break;
  }
  return "";
}

// One decoder library behind the stream: consumes input, fills output, and
// says when the compressed data has ended or is damaged.
class tqDecompressingStream::Decoder {
public:
  // More asks for another call and does not promise progress, so Read() checks for a standstill
  // itself.
  enum class Step : std::uint8_t { More, Ended, Damaged };
  virtual ~Decoder() = default;
  // Advances in/out; inputEnded is true once the file has no more bytes.
  virtual Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out, std::size_t& outLeft,
                   bool inputEnded) = 0;
};

namespace {

class GzipDecoder : public tqDecompressingStream::Decoder {
public:
  // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer instead of its
  // own.
  GzipDecoder() { m_ok = inflateInit2(&m_z, 15 + 16) == Z_OK; }
  ~GzipDecoder() override { inflateEnd(&m_z); }
  bool Ok() const { return m_ok; }

  Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out, std::size_t& outLeft,
           bool inputEnded) override {
    m_z.next_in = const_cast<Bytef*>(in);  // zlib's interface is not const-correct
    // zlib counts in 32 bits. What exceeds that stays in inLeft for the next call.
    m_z.avail_in = uInt(std::min<std::size_t>(inLeft, UINT32_MAX));
    m_z.next_out = out;
    m_z.avail_out = uInt(std::min<std::size_t>(outLeft, UINT32_MAX));
    const int rc = inflate(&m_z, Z_NO_FLUSH);
    const std::size_t usedIn = std::size_t(m_z.next_in - in), usedOut = std::size_t(m_z.next_out - out);
    in += usedIn, inLeft -= usedIn, out += usedOut, outLeft -= usedOut;
    if (rc == Z_STREAM_END) {
      // Concatenated members (pigz, cat a.gz b.gz) go on; anything else after
      // the last member is trailing padding, which gzip itself ignores too.
      // zlib keeps answering Z_STREAM_END until reset, so a member that ends
      // exactly at a buffer's end is continued on the next call.
      if (inLeft >= 2 && in[0] == kGzipMagic[0] && in[1] == kGzipMagic[1]) {
        // Keeps the allocated state and the gzip setting, and makes zlib expect a new header.
        inflateReset(&m_z);
        return Step::More;
      }
      // An empty buffer does not tell whether another member follows, so the answer waits until
      // the file yields more bytes or its end.
      return inLeft == 0 && !inputEnded ? Step::More : Step::Ended;
    }
    // Z_BUF_ERROR only says that no progress was possible, which is normal while input or output
    // space is short. It means a cut file once no input can come any more.
    if (rc == Z_BUF_ERROR && inLeft == 0 && inputEnded) return Step::Damaged;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return Step::Damaged;
    return Step::More;
  }

private:
  z_stream m_z{};
  bool m_ok = false;
};

class XzDecoder : public tqDecompressingStream::Decoder {
public:
  // UINT64_MAX sets no memory limit. LZMA_CONCATENATED lets liblzma go from one stream to the next
  // itself, so this class needs no restart as the gzip and bzip2 ones do.
  XzDecoder() { m_ok = lzma_stream_decoder(&m_s, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK; }
  ~XzDecoder() override { lzma_end(&m_s); }
  bool Ok() const { return m_ok; }

  Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out, std::size_t& outLeft,
           bool inputEnded) override {
    m_s.next_in = in;
    m_s.avail_in = inLeft;
    m_s.next_out = out;
    m_s.avail_out = outLeft;
    // With concatenated streams liblzma reports the end only after LZMA_FINISH, so inputEnded has
    // to be passed on or the data would never end.
    const lzma_ret rc = lzma_code(&m_s, inputEnded ? LZMA_FINISH : LZMA_RUN);
    const std::size_t usedIn = inLeft - m_s.avail_in, usedOut = outLeft - m_s.avail_out;
    in += usedIn, inLeft -= usedIn, out += usedOut, outLeft -= usedOut;
    if (rc == LZMA_STREAM_END) return Step::Ended;
    if (rc == LZMA_OK) return Step::More;
    // LZMA_BUF_ERROR after LZMA_FINISH: the stream was cut short.
    return Step::Damaged;
  }

private:
  // liblzma requires this initializer before the first call on the struct.
  lzma_stream m_s = LZMA_STREAM_INIT;
  bool m_ok = false;
};

class ZstdDecoder : public tqDecompressingStream::Decoder {
public:
  ZstdDecoder() : m_d(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(m_d); }
  bool Ok() const { return m_d != nullptr; }

  Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out, std::size_t& outLeft,
           bool inputEnded) override {
    ZSTD_inBuffer input{in, inLeft, 0};
    ZSTD_outBuffer output{out, outLeft, 0};
    // The result is 0 when a frame is fully decoded and flushed, an error code, or else a hint for
    // the next input size.
    const std::size_t rc = ZSTD_decompressStream(m_d, &output, &input);
    in += input.pos, inLeft -= input.pos, out += output.pos, outLeft -= output.pos;
    if (ZSTD_isError(rc)) return Step::Damaged;
    // With the input gone, a call that moves nothing answers a size hint for a
    // next frame: only calls that decode something say whether a frame is open.
    if (input.pos || output.pos) m_frameOpen = rc != 0;
    // Output may still be held inside zstd after the last input byte, so the end is judged only by
    // a call that produced nothing. A frame still open then was cut short.
    if (inLeft == 0 && inputEnded && output.pos == 0) return m_frameOpen ? Step::Damaged : Step::Ended;
    return Step::More;
  }

private:
  ZSTD_DStream* m_d;
  bool m_frameOpen = false;
};

class Bzip2Decoder : public tqDecompressingStream::Decoder {
public:
  // The zeros turn off bzlib's messages and its slower low-memory mode.
  Bzip2Decoder() { m_ok = BZ2_bzDecompressInit(&m_s, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&m_s); }
  bool Ok() const { return m_ok; }

  Step Run(const std::uint8_t*& in, std::size_t& inLeft, std::uint8_t*& out, std::size_t& outLeft,
           bool inputEnded) override {
    if (m_streamEnded) {
      // pbzip2 and lbzip2 write one stream per block group, one after another;
      // anything else after a stream is padding.
      if (inLeft == 0 && !inputEnded) return Step::More;
      if (inLeft < 3 || std::memcmp(in, kBzip2Magic, 3) != 0) return Step::Ended;
      // bzlib has no reset, so the next stream needs the old state freed and a new one set up.
      BZ2_bzDecompressEnd(&m_s);
      m_s = bz_stream{};
      m_streamEnded = false;
      if (BZ2_bzDecompressInit(&m_s, 0, 0) != BZ_OK) return Step::Damaged;
    }
    m_s.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));  // bzlib takes char*
    m_s.avail_in = unsigned(std::min<std::size_t>(inLeft, UINT32_MAX));
    m_s.next_out = reinterpret_cast<char*>(out);
    m_s.avail_out = unsigned(std::min<std::size_t>(outLeft, UINT32_MAX));
    const int rc = BZ2_bzDecompress(&m_s);
    const std::size_t usedIn = std::size_t(reinterpret_cast<const std::uint8_t*>(m_s.next_in) - in);
    const std::size_t usedOut = std::size_t(reinterpret_cast<std::uint8_t*>(m_s.next_out) - out);
    in += usedIn, inLeft -= usedIn, out += usedOut, outLeft -= usedOut;
    if (rc == BZ_STREAM_END) {
      m_streamEnded = true;
      // With the file not yet exhausted, the next call looks at what follows the stream.
      return inLeft == 0 && inputEnded ? Step::Ended : Step::More;
    }
    if (rc != BZ_OK) return Step::Damaged;
    // bzlib answers BZ_OK even when it starves, so a cut file shows only by a call without output
    // after the last input.
    if (inLeft == 0 && inputEnded && usedOut == 0) return Step::Damaged;
    return Step::More;
  }

private:
  bz_stream m_s{};
  bool m_ok = false;
  // Remembered between calls because bzlib must not be asked to decompress again after
  // BZ_STREAM_END.
  bool m_streamEnded = false;
};

// Creates a decoder, or gives null when its library could not be set up, which Open() turns into
// an error text.
template <typename T>
std::unique_ptr<tqDecompressingStream::Decoder> Started() {
  auto decoder = std::make_unique<T>();
  if (!decoder->Ok()) return nullptr;
  return decoder;
}

// The xz index at the end of each stream records the decompressed size;
// liblzma's file-info decoder walks them, asking for the seeks it needs.
std::int64_t XzRecordedSize(int fd, std::int64_t fileSize) {
  lzma_stream s = LZMA_STREAM_INIT;
  lzma_index* index = nullptr;
  if (lzma_file_info_decoder(&s, &index, UINT64_MAX, std::uint64_t(fileSize)) != LZMA_OK) return -1;
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::int64_t position = 0;
  std::int64_t size = -1;
  // The limit ends the walk even if a file keeps asking for seeks.
  for (int steps = 0; steps < 1 << 20; ++steps) {
    bool atEnd = false;
    if (s.avail_in == 0) {
      // pread() leaves the descriptor's own offset alone; position tracks this walk instead.
      const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), off_t(position));
      if (n < 0) break;
      s.next_in = buffer.data();
      s.avail_in = std::size_t(n);
      position += n;
      atEnd = n == 0;
    }
    const lzma_ret rc = lzma_code(&s, atEnd ? LZMA_FINISH : LZMA_RUN);
    if (rc == LZMA_SEEK_NEEDED) {
      position = std::int64_t(s.seek_pos);
      // The bytes still buffered belong to the old position; dropping them forces a read at the
      // new one.
      s.avail_in = 0;
      continue;
    }
    if (rc == LZMA_STREAM_END) {
      const lzma_vli total = lzma_index_uncompressed_size(index);
      // A total that does not fit the signed result stays -1, meaning unknown.
      if (total <= lzma_vli(INT64_MAX)) size = std::int64_t(total);
      break;
    }
    if (rc != LZMA_OK || atEnd) break;
  }
  // Once delivered, the index belongs to this function and is not freed by lzma_end().
  if (index) lzma_index_end(index, nullptr);
  lzma_end(&s);
  return size;
}

// Every zstd frame may record its content size; the sum counts only when all
// of them do. Frames are walked on a read-only mapping, touching their headers.
std::int64_t ZstdRecordedSize(int fd, std::int64_t fileSize) {
  // mmap() refuses a length of zero.
  if (fileSize <= 0) return -1;
  void* map = ::mmap(nullptr, std::size_t(fileSize), PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return -1;
  const auto* p = static_cast<const std::uint8_t*>(map);
  std::size_t left = std::size_t(fileSize);
  std::uint64_t total = 0;
  bool known = true;
  while (left > 0 && known) {
    // A skippable frame reports 0 here and adds nothing. Frames of 100 and 50 bytes give 150,
    // while one frame without a size makes the whole answer -1.
    const unsigned long long content = ZSTD_getFrameContentSize(p, left);
    const std::size_t frame = ZSTD_findFrameCompressedSize(p, left);
    // total stays within INT64_MAX, so the subtraction cannot wrap, and it catches a sum that is
    // too large before the addition happens.
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR || ZSTD_isError(frame) || frame == 0 ||
        frame > left || content > std::uint64_t(INT64_MAX) - total) {
      known = false;
      break;
    }
    total += content;
    p += frame;
    left -= frame;
  }
  ::munmap(map, std::size_t(fileSize));
  return known ? std::int64_t(total) : -1;
}

}  // namespace

// Gives -1 for gzip and bzip2: a gzip trailer holds only its own member's size modulo 2^32, and
// bzip2 records none. Anything but a regular file is unknown too, as the lookups need random
// access.
std::int64_t RecordedUncompressedSize(int fd, TCompression kind) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (kind == TCompression::Xz) return XzRecordedSize(fd, st.st_size);
  if (kind == TCompression::Zstd) return ZstdRecordedSize(fd, st.st_size);
  return -1;
}

tqDecompressingStream::tqDecompressingStream(int fd, std::unique_ptr<Decoder> decoder)
    : m_fd(fd), m_decoder(std::move(decoder)), m_in(new std::uint8_t[kInputBlock]) {}

// Defined where Decoder is complete, which unique_ptr needs to delete it. The descriptor is not
// closed here.
tqDecompressingStream::~tqDecompressingStream() = default;

std::unique_ptr<tqDecompressingStream> tqDecompressingStream::Open(int fd, TCompression kind, std::string& error) {
  std::unique_ptr<Decoder> decoder;
  switch (kind) {
    case TCompression::Gzip: decoder = Started<GzipDecoder>(); break;
    case TCompression::Xz: decoder = Started<XzDecoder>(); break;
    case TCompression::Zstd: decoder = Started<ZstdDecoder>(); break;
    case TCompression::Bzip2: decoder = Started<Bzip2Decoder>(); break;
    case TCompression::None: error = "The file is not compressed"; return nullptr;
  }
  if (!decoder) {
    error = std::string("Cannot start the ") + CompressionName(kind) + " decoder";
    return nullptr;
  }
  std::unique_ptr<tqDecompressingStream> stream(new tqDecompressingStream(fd, std::move(decoder)));
  struct stat st {};
  if (::fstat(fd, &st) == 0) stream->m_fileSize = st.st_size;
  // An unknown size is stored as -1 and does not make Open() fail.
  stream->m_uncompressedSize = RecordedUncompressedSize(fd, kind);
  // Decoding has to begin at the file's first byte, wherever earlier reads left the offset. A pipe
  // cannot seek and is read from where it stands.
  if (::lseek(fd, 0, SEEK_SET) != 0 && errno != ESPIPE) {
    error = ErrnoText("Cannot read the compressed image");
    return nullptr;
  }
  return stream;
}

bool tqDecompressingStream::Refill() {
  if (m_inputEnded) return false;
  // Bytes the decoder has left over must be used before the block is overwritten.
  if (m_inUsed < m_inSize) return true;
  ssize_t n;
  do n = ::read(m_fd, m_in.get(), kInputBlock);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    m_error = ErrnoText("Cannot read the compressed image");
    // A failed read also counts as the end of input, so it is not tried again.
    m_inputEnded = true;
    return false;
  }
  m_inSize = std::size_t(n);
  m_inUsed = 0;
  m_filePosition += n;
  // The call that finds the end still returns true, with an empty block; the next one returns
  // false.
  m_inputEnded = n == 0;
  return true;
}

std::size_t tqDecompressingStream::Read(void* data, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t outLeft = size;
  while (outLeft > 0 && !m_ended && m_error.empty()) {
    // The result is not needed: even without new input the decoder must run, to hand out what it
    // still holds and to learn that the input has ended.
    Refill();
    if (!m_error.empty()) break;
    const std::uint8_t* in = m_in.get() + m_inUsed;
    std::size_t inLeft = m_inSize - m_inUsed;
    const std::size_t inBefore = inLeft, outBefore = outLeft;
    const Decoder::Step step = m_decoder->Run(in, inLeft, out, outLeft, m_inputEnded);
    // Run() has moved out and outLeft directly, while the input position must be carried back to
    // the member.
    m_inUsed += inBefore - inLeft;
    if (step == Decoder::Step::Ended) m_ended = true;
    if (step == Decoder::Step::Damaged) {
      // Bytes decoded before the damage are still returned, so a short count alone does not tell
      // an error from the end.
      m_error = m_inputEnded ? "The compressed image ends before its data does" : "The compressed image is damaged";
    }
    // A decoder that neither reads nor writes with the input at its end would spin.
    if (step == Decoder::Step::More && inBefore == inLeft && outBefore == outLeft && m_inputEnded)
      m_error = "The compressed image ends before its data does";
  }
  return size - outLeft;
}

// Skips forward by decompressing and discarding. Going back is refused, a delta of 0 succeeds, and
// running out of data gives false with the bytes up to there consumed.
bool tqDecompressingStream::Seek(std::int64_t delta) {
  if (delta < 0) return false;
  // At most 1 MiB at a time: a skip of 2.5 MiB asks for 1, 1 and 0.5 MiB when the reads are full.
  std::vector<std::uint8_t> scratch(std::size_t(std::min<std::int64_t>(delta, 1 << 20)));
  while (delta > 0) {
    const std::size_t want = std::size_t(std::min<std::int64_t>(delta, std::int64_t(scratch.size())));
    const std::size_t got = Read(scratch.data(), want);
    if (got == 0) return false;
    delta -= std::int64_t(got);
  }
  return true;
}

}  // namespace vel
