#pragma once
// The System Use area of a directory record: SUSP entries and the Rock Ridge
// entries the reader needs (alternate names, relocated folders).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ByteReader.h"

namespace vel {

// Linux takes 255 bytes per name: a longer joined name is cut there.
constexpr std::size_t kMaxNameBytes = 255;

// What one record's System Use entries say.
struct SystemUseInfo {
  bool HasSp = false;            // "SP" at the start of the root's "." record: SUSP is in use
  std::uint8_t SpSkip = 0;       // bytes to skip at the start of every other System Use area
  bool HasRr = false;            // "RR": Rock Ridge entries are recorded
  bool HasRripEr = false;        // "ER" naming a Rock Ridge extension
  bool HasName = false;          // "NM" gave an alternate name
  std::string Name;              // the joined NM pieces, bytes as stored
  bool NameCut = false;          // the joined name ran past kMaxNameBytes and was cut
  std::int64_t ChildLink = -1;   // "CL": the block of a folder moved elsewhere
  bool Relocated = false;        // "RE": this folder is the moved one
  bool Zisofs = false;           // "ZF" with algorithm "pz": the data is stored compressed
  std::uint32_t ZisofsSize = 0;  // the uncompressed size it gives
  bool HasMode = false;          // "PX" gave the POSIX mode
  std::uint32_t Mode = 0;
  bool IsLink = false;             // "SL": a symbolic link
  std::string LinkTarget;          // its target, the components joined by "/"
  bool LinkComponentOpen = false;  // the last component continues in the next piece
  bool LinkEntryOpen = false;      // the last SL entry continues in the next one
};

class SystemUseWalker {
public:
  // Reads one logical block into out (sized by the reader); false when it cannot.
  using BlockReader = std::function<bool(std::int64_t block, std::vector<std::uint8_t>& out)>;
  SystemUseWalker(BlockReader reader, std::uint32_t blockBytes) : m_read(std::move(reader)), m_blockBytes(blockBytes) {}

  void SetSkip(std::size_t skip) { m_skip = skip; }
  // Reads only what says where a file's data is and how it is stored (ZF, RE)
  // and the entries that lead on (CE, ST); the names and links are passed over.
  void SetDataOnly(bool on) { m_dataOnly = on; }
  // Walks the entries of area, then of every continuation area it leads to.
  // rootDot: the area of the root's "." record, where "SP" stands and nothing is skipped.
  void Walk(ByteView area, bool rootDot, SystemUseInfo& info);

private:
  // Handles one entry; fills *next when it is a continuation pointer. False at "ST".
  struct Continuation {
    std::int64_t Block = -1;
    std::uint32_t Offset = 0, Length = 0;
  };
  bool Entry(ByteView entry, bool atRootStart, SystemUseInfo& info, Continuation& next);

  BlockReader m_read;
  std::uint32_t m_blockBytes;
  std::size_t m_skip = 0;
  bool m_dataOnly = false;
  std::int64_t m_cachedBlock = -1;  // many records share one continuation block
  std::vector<std::uint8_t> m_cache;
};

}  // namespace vel
