// The System Use walk: entries are found by their own lengths, wherever they stand
// and in whatever order the writer put them, across continuation areas.
#include <string_view>

#include "iso/IsoSystemUse.h"

namespace vel {
namespace {

// Every SUSP entry starts with: signature (2 bytes), length (1, the whole entry),
// version (1). Fields below are relative to the entry's start.
constexpr std::size_t kHeader = 4;
// "SP": check bytes 0xBE 0xEF at 4, bytes skipped in every other area at 6.
constexpr std::size_t kSpCheck = 4, kSpSkip = 6, kSpSize = 7;
// "CE": block (LE at 4), offset in it (LE at 12), length (LE at 20).
constexpr std::size_t kCeBlock = 4, kCeOffset = 12, kCeLength = 20, kCeSize = 28;
// "ER": identifier length at 4, descriptor length at 5, source length at 6,
// version at 7, identifier from 8.
constexpr std::size_t kErIdLength = 4, kErId = 8;
// "NM": flags at 4 (1 continues in the next NM, 2 current folder, 4 parent folder), name from 5.
constexpr std::size_t kNmFlags = 4, kNmName = 5;
constexpr std::uint8_t kNmCurrent = 0x02, kNmParent = 0x04;
// "CL": block of the moved folder (LE at 4).
constexpr std::size_t kClBlock = 4, kClSize = 12;

// A walk follows at most this many continuation areas; real images use one or two.
constexpr int kMaxContinuations = 16;
// Longer names than this are no file names; the pieces beyond are dropped.
constexpr std::size_t kMaxNameBytes = 4096;

bool Is(ByteView e, const char (&sig)[3]) { return *e.U8(0) == std::uint8_t(sig[0]) && *e.U8(1) == std::uint8_t(sig[1]); }

}  // namespace

bool SystemUseWalker::Entry(ByteView e, bool atRootStart, SystemUseInfo& info, Continuation& next) {
  const std::size_t length = e.Size();
  if (Is(e, "ST")) return false;
  if (Is(e, "SP")) {
    if (atRootStart && length >= kSpSize && *e.U8(kSpCheck) == 0xBE && *e.U8(kSpCheck + 1) == 0xEF) {
      info.HasSp = true;
      info.SpSkip = *e.U8(kSpSkip);
    }
  } else if (Is(e, "RR")) {
    if (length >= 5 && *e.U8(3) == 1) info.HasRr = true;
  } else if (Is(e, "ER")) {
    const auto idLength = e.U8(kErIdLength);
    if (idLength && e.Has(kErId, *idLength)) {
      const std::string_view id = e.Chars(kErId, *idLength);
      if (id == "RRIP_1991A" || id == "IEEE_P1282" || id == "IEEE_1282") info.HasRripEr = true;
    }
  } else if (Is(e, "NM")) {
    if (length >= kNmName && !(*e.U8(kNmFlags) & (kNmCurrent | kNmParent))) {
      info.HasName = true;
      const std::string_view piece = e.Chars(kNmName, length - kNmName);
      if (info.Name.size() + piece.size() <= kMaxNameBytes) info.Name += piece;
    }
  } else if (Is(e, "CE")) {
    if (length >= kCeSize) next = {*e.LE32At(kCeBlock), *e.LE32At(kCeOffset), *e.LE32At(kCeLength)};
  } else if (Is(e, "CL")) {
    if (length >= kClSize) info.ChildLink = *e.LE32At(kClBlock);
  } else if (Is(e, "RE")) {
    info.Relocated = true;
  }
  return true;
}

void SystemUseWalker::Walk(ByteView area, bool rootDot, SystemUseInfo& info) {
  std::size_t pos = rootDot ? 0 : m_skip;
  ByteView current = area;
  for (int hop = 0;; ++hop) {
    Continuation next;
    while (current.Has(pos, kHeader)) {
      const std::uint8_t length = *current.U8(pos + 2);
      if (length < kHeader || !current.Has(pos, length)) break;
      if (!Entry(*current.Sub(pos, length), rootDot && hop == 0 && pos == 0, info, next)) return;
      pos += length;
    }
    if (next.Block < 0 || hop >= kMaxContinuations) return;
    // A continuation area lies within one logical block.
    if (next.Offset >= m_blockBytes || next.Length > m_blockBytes - next.Offset) return;
    if (next.Block != m_cachedBlock) {
      m_cachedBlock = -1;
      if (!m_read(next.Block, m_cache)) return;
      m_cachedBlock = next.Block;
    }
    current = ByteView(m_cache.data() + next.Offset, next.Length);
    pos = 0;
  }
}

}  // namespace vel
