#pragma once
// Compressed images written to a drive without unpacking them first: .gz, .xz,
// .zst and .bz2 files decompressed on the fly, with the uncompressed size taken
// from the xz index or the zstd frame headers where the file records it.
#include <cstdint>
#include <memory>
#include <string>

#include "drives/SectorStreams.h"

namespace vel {

enum class TCompression : std::uint8_t { None, Gzip, Xz, Zstd, Bzip2 };

// The compression a file's first bytes announce (None for anything else).
TCompression DetectCompression(const std::uint8_t* head, std::size_t size);
// "gzip", "xz", "zstd", "bzip2" or "" for None.
const char* CompressionName(TCompression kind);

// Decompresses an open file it does not own, from its start. A stream that ends
// early or fails its checks makes Read return what it has and Failed() true.
class tqDecompressingStream : public tqInputStream {
public:
  ~tqDecompressingStream() override;
  // Null when kind is None or the decoder cannot start (ErrorText says why).
  static std::unique_ptr<tqDecompressingStream> Open(int fd, TCompression kind, std::string& error);

  std::size_t Read(void* data, std::size_t size) override;
  // Forward only: skips delta decompressed bytes.
  bool Seek(std::int64_t delta) override;

  // The decompressed size the file records, or -1 when it records none (gzip,
  // bzip2, zstd frames without a content size, damaged xz index).
  std::int64_t UncompressedSize() const { return m_uncompressedSize; }
  // How far into the compressed file the decoder has read, and the file's size.
  std::int64_t CompressedPosition() const { return m_filePosition; }
  std::int64_t CompressedSize() const { return m_fileSize; }
  bool Failed() const { return !m_error.empty(); }
  const std::string& ErrorText() const { return m_error; }

  class Decoder;

private:
  tqDecompressingStream(int fd, std::unique_ptr<Decoder> decoder);
  bool Refill();

  int m_fd;
  std::unique_ptr<Decoder> m_decoder;
  std::unique_ptr<std::uint8_t[]> m_in;
  std::size_t m_inSize = 0;
  std::size_t m_inUsed = 0;
  bool m_inputEnded = false;
  bool m_ended = false;
  std::int64_t m_filePosition = 0;
  std::int64_t m_fileSize = 0;
  std::int64_t m_uncompressedSize = -1;
  std::string m_error;
};

// The decompressed size of a compressed file as its own headers record it, or
// -1 when they do not (used for progress and the size check before writing).
std::int64_t RecordedUncompressedSize(int fd, TCompression kind);

}  // namespace vel
