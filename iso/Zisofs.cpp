/*
 * Decodes a zisofs stored file through two callbacks, one that fetches stored bytes and one that
 * takes inflated bytes. The header and pointer table are read first, then the pointers are checked
 * against the stored size, and only then is block data inflated, one block at a time and in file
 * order. ReadZisofsTable stops after the first step, so its caller gets the pointers unchecked. No
 * state is kept between calls.
 */
#include "iso/Zisofs.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/ByteReader.h"

namespace vel {
namespace {

// A compressed block larger than this is no deflate output of one block.
std::uint64_t MaxCompressedBlock(std::uint64_t blockBytes) { return 2 * blockBytes + 1024; }

struct Table {
  std::uint64_t BlockBytes = 0;
  std::vector<std::uint32_t> Pointers;  // blocks + 1 offsets into the stored file
};

// The header and pointer table, or an empty table when they cannot be used.
bool ReadTable(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read, Table& table) {
  std::uint8_t header[zf::HeaderBytes];
  if (storedSize < zf::HeaderBytes || read(0, header, sizeof header) != sizeof header) return false;
  // The header's size field has 32 bits, so a size of 4 GiB or more never matches and is refused
  // here.
  if (std::memcmp(header, zf::Magic, sizeof zf::Magic) != 0 || LE32(header + zf::SizeAt) != size) return false;
  const std::uint64_t headerBytes = std::uint64_t(header[zf::HeaderWordsAt]) * 4;
  const std::uint8_t blockLog = header[zf::BlockLogAt];
  if (headerBytes < zf::HeaderBytes || blockLog < zf::MinBlockLog || blockLog > zf::MaxBlockLog) return false;
  table.BlockBytes = std::uint64_t(1) << blockLog;
  // Rounds up: 100,000 bytes in 32,768-byte blocks make 4 blocks, hence 5 pointers and a 20-byte
  // table.
  const std::uint64_t blocks = (size + table.BlockBytes - 1) / table.BlockBytes;
  const std::uint64_t tableBytes = (blocks + 1) * 4;
  // Must precede the allocation below: it keeps the table buffer no larger than the stored file.
  if (headerBytes + tableBytes > storedSize) return false;
  std::vector<std::uint8_t> bytes(tableBytes);
  if (read(headerBytes, bytes.data(), bytes.size()) != bytes.size()) return false;
  table.Pointers.resize(blocks + 1);
  for (std::uint64_t i = 0; i <= blocks; ++i) table.Pointers[i] = LE32(bytes.data() + 4 * i);
  return true;
}

// Inflates one zlib stream into exactly out.size() bytes at most; false when it
// does not inflate or holds more.
bool InflateBlock(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::size_t& produced) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // Z_FINISH expects the whole stream in one call. If out fills up before the stream ends, the
  // result is not Z_STREAM_END and the block counts as failed.
  const int rc = inflate(&z, Z_FINISH);
  produced = out.size() - z.avail_out;
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Pointers that run backwards, past the data, or further apart than one
// compressed block can be.
bool TableIsSane(const Table& table, std::uint64_t storedSize) {
  // Each pointer is compared with its successor, so the last one is tested only as an end. For
  // 32,768-byte blocks the widest gap allowed is 66,560 bytes.
  for (std::size_t i = 0; i + 1 < table.Pointers.size(); ++i) {
    const std::uint64_t from = table.Pointers[i], to = table.Pointers[i + 1];
    if (to < from || to > storedSize || to - from > MaxCompressedBlock(table.BlockBytes)) return false;
  }
  return true;
}

}  // namespace

bool ReadZisofsTable(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read, ZisofsTable& table) {
  Table t;
  if (size == 0 || !ReadTable(storedSize, size, read, t)) return false;
  table.BlockBytes = t.BlockBytes;
  table.Pointers = std::move(t.Pointers);
  return true;
}

ZisofsResult CheckZisofs(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read) {
  if (size == 0) return ZisofsResult::Done;
  Table table;
  if (!ReadTable(storedSize, size, read, table) || !TableIsSane(table, storedSize)) return ZisofsResult::Damaged;
  return ZisofsResult::Done;
}

ZisofsResult InflateZisofs(std::uint64_t storedSize, std::uint64_t size, const StoredReader& read,
                           const InflatedWriter& write) {
  if (size == 0) return ZisofsResult::Done;
  Table table;
  if (!ReadTable(storedSize, size, read, table) || !TableIsSane(table, storedSize)) return ZisofsResult::Damaged;
  bool damaged = false;
  std::vector<std::uint8_t> in, out(table.BlockBytes);
  for (std::uint64_t block = 0, done = 0; done < size; ++block) {
    // The last block may be short: of 100,000 bytes, the fourth 32,768-byte block supplies 1,696.
    const std::size_t want = std::size_t(std::min<std::uint64_t>(table.BlockBytes, size - done));
    std::size_t produced = 0;
    const std::uint64_t from = table.Pointers[block], to = table.Pointers[block + 1];
    if (to > from) {
      in.resize(to - from);
      const bool ok = read(from, in.data(), in.size()) == in.size() && InflateBlock(in, out, produced);
      if (!ok || produced > want) {
        damaged = true;
        // Drops partly inflated output, so the fill below zeros the whole block.
        produced = 0;
      }
    }
    // out is reused, so this also clears what an earlier block left behind.
    std::fill(out.begin() + std::ptrdiff_t(produced), out.begin() + std::ptrdiff_t(want), 0);
    if (!write(out.data(), want)) return ZisofsResult::Stopped;
    done += want;
  }
  return damaged ? ZisofsResult::Damaged : ZisofsResult::Done;
}

}  // namespace vel
