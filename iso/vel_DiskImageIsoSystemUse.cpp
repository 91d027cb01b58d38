// The System Use walk: entries are found by their own lengths, wherever they stand
// and in whatever order the writer put them, across continuation areas.
#include <algorithm>
#include <string_view>

#include "iso/IsoLayout.h"
#include "iso/IsoSystemUse.h"

namespace vel {
namespace {

// A walk follows at most this many continuation areas; real images use one or two.
constexpr int kMaxContinuations = 16;
// Appends piece to name up to kMaxNameBytes; a cut name ends at a whole UTF-8
// sequence. False when something was cut.
bool AppendNamePiece(std::string& name, std::string_view piece) {
  if (name.size() + piece.size() <= kMaxNameBytes) {
    name += piece;
    return true;
  }
  name += piece.substr(0, kMaxNameBytes - std::min(name.size(), kMaxNameBytes));
  std::size_t end = name.size();
  while (end > 0 && (std::uint8_t(name[end - 1]) & 0xC0) == 0x80) --end;     // continuation bytes
  if (end > 0 && std::uint8_t(name[end - 1]) >= 0xC0) name.resize(end - 1);  // a lead byte without its tail
  return false;
}

// Appends the components of one SL entry to the link's target.
void AppendLinkPiece(ByteView e, SystemUseInfo& info) {
  const std::size_t length = e.Size();
  if (length < susp::SlComponents) return;
  info.IsLink = true;
  std::string& target = info.LinkTarget;
  for (std::size_t pos = susp::SlComponents; pos + 2 <= length;) {
    const std::uint8_t flags = *e.U8(pos), size = *e.U8(pos + 1);
    if (!e.Has(pos + 2, size)) break;
    // A component starts with "/" unless it continues the last one or opens the target.
    if (!info.LinkComponentOpen && !target.empty() && target.back() != '/') target += '/';
    // assign(1, '/') rather than = "/": GCC 12 reports a false -Wrestrict overlap
    // for the literal assigned into a string that may hold more.
    if (flags & susp::SlRoot)
      target.assign(1, '/');
    else if (flags & susp::SlParent)
      target += "..";
    else if (flags & susp::SlCurrent)
      target += ".";
    else
      target += e.Chars(pos + 2, size);
    info.LinkComponentOpen = (flags & susp::SlContinue) != 0;
    pos += 2 + std::size_t(size);
    if (target.size() > 4096) break;  // PATH_MAX: nothing longer can be created
  }
  info.LinkEntryOpen = (*e.U8(susp::SlFlags) & susp::SlContinue) != 0;
}

bool Is(ByteView e, const char (&sig)[3]) {
  return *e.U8(susp::Signature) == std::uint8_t(sig[0]) && *e.U8(susp::Signature + 1) == std::uint8_t(sig[1]);
}

// The entries a walk that reads only where data lies looks at: ZF, RE, CE, ST.
bool DataEntry(const std::uint8_t* signature) {
  const std::uint8_t a = signature[0], b = signature[1];
  return (a == 'Z' && b == 'F') || (a == 'R' && b == 'E') || (a == 'C' && b == 'E') || (a == 'S' && b == 'T');
}

}  // namespace

bool SystemUseWalker::Entry(ByteView e, bool atRootStart, SystemUseInfo& info, Continuation& next) {
  const std::size_t length = e.Size();
  if (Is(e, "ST")) return false;
  if (Is(e, "SP")) {
    if (atRootStart && length >= susp::SpSize && *e.U8(susp::SpCheck) == susp::SpCheck1 &&
        *e.U8(susp::SpCheck + 1) == susp::SpCheck2) {
      info.HasSp = true;
      info.SpSkip = *e.U8(susp::SpSkip);
    }
  } else if (Is(e, "RR")) {
    if (length >= susp::RrSize && *e.U8(susp::Version) == 1) info.HasRr = true;
  } else if (Is(e, "ER")) {
    const auto idLength = e.U8(susp::ErIdLength);
    if (idLength && e.Has(susp::ErId, *idLength)) {
      const std::string_view id = e.Chars(susp::ErId, *idLength);
      if (id == "RRIP_1991A" || id == "IEEE_P1282" || id == "IEEE_1282") info.HasRripEr = true;
    }
  } else if (Is(e, "NM")) {
    if (length >= susp::NmName && !(*e.U8(susp::NmFlags) & (susp::NmCurrent | susp::NmParent))) {
      info.HasName = true;
      const std::string_view piece = e.Chars(susp::NmName, length - susp::NmName);
      if (!info.NameCut && !AppendNamePiece(info.Name, piece)) info.NameCut = true;
    }
  } else if (Is(e, "CE")) {
    if (length >= susp::CeSize) next = {*e.LE32At(susp::CeBlock), *e.LE32At(susp::CeOffset), *e.LE32At(susp::CeLength)};
  } else if (Is(e, "CL")) {
    if (length >= susp::ClSize) info.ChildLink = *e.LE32At(susp::ClBlock);
  } else if (Is(e, "ZF")) {
    if (length >= susp::ZfEntrySize && e.Chars(susp::ZfAlgorithm, 2) == "pz") {
      info.Zisofs = true;
      info.ZisofsSize = *e.LE32At(susp::ZfSize);
    }
  } else if (Is(e, "PX")) {
    if (length >= susp::PxMinSize) {
      info.HasMode = true;
      info.Mode = *e.LE32At(susp::PxMode);
    }
  } else if (Is(e, "SL")) {
    // A link split over several SL entries continues the target; a new unflagged one restarts it.
    if (info.IsLink && !info.LinkEntryOpen) {
      info.LinkTarget.clear();
      info.LinkComponentOpen = false;
    }
    AppendLinkPiece(e, info);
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
    while (current.Has(pos, susp::Header)) {
      const std::uint8_t length = *current.U8(pos + susp::EntryLength);
      if (length < susp::Header || !current.Has(pos, length)) break;
      // Reading only where data lies, the other entries are passed over by their
      // signature, without a call.
      if (m_dataOnly && !DataEntry(current.Data() + pos + susp::Signature)) {
        pos += length;
        continue;
      }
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
