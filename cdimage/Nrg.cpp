#include "cdimage/Nrg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "cdimage/CdSector.h"
#include "common/ByteReader.h"

namespace vel {
namespace {

// Chunk tags.
constexpr std::uint32_t Tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
constexpr std::uint32_t kCueEx = Tag("CUEX"), kCue = Tag("CUES"), kDaoEx = Tag("DAOX"), kDao = Tag("DAOI"),
                        kEnd = Tag("END!");
constexpr int kMaxChunks = 4096;
constexpr std::uint32_t kMaxChunkBytes = 1 << 20;

// A DAO chunk: 4 bytes (its size again), 14 of UPC, 2 of TOC type, the first and
// last track number; then per track ISRC (12), sector size (2), mode (2), 2
// unknown, and the file offsets of INDEX 00, INDEX 01 and the track's end (8 each
// in DAOX, 4 in DAOI).
constexpr std::size_t kDaoHeader = 22;

std::uint64_t BE64(const std::uint8_t* p) { return (std::uint64_t(BE32(p)) << 32) | BE32(p + 4); }

int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0xF); }

struct DaoTrack {
  int number = 0, session = 1;
  std::uint32_t sectorBytes = 0;
  std::uint16_t mode = 0;
  std::uint64_t index0 = 0, index1 = 0, end = 0;
};

}  // namespace

std::optional<CdOpenResult> OpenNrg(const std::shared_ptr<velByteSource>& file, const std::string& name) {
  const std::int64_t size = file->Size();
  std::uint8_t tail[12] = {};
  if (size < 12 || file->ReadAt(size - 12, tail, 12) != 12) return std::nullopt;
  std::uint64_t first = 0;
  std::int64_t footer = 0;
  if (std::memcmp(tail, "NER5", 4) == 0) {
    first = BE64(tail + 4);
    footer = 12;
  } else if (std::memcmp(tail + 4, "NERO", 4) == 0) {
    first = BE32(tail + 8);
    footer = 8;
  } else {
    return std::nullopt;
  }
  if (first >= std::uint64_t(size - footer)) return std::nullopt;

  std::map<int, std::pair<std::uint8_t, std::int64_t>> cue;  // track: control, LBA of INDEX 01
  std::vector<DaoTrack> dao;
  int session = 0;
  std::uint64_t at = first;
  for (int n = 0; n < kMaxChunks && at + 8 <= std::uint64_t(size - footer); ++n) {
    std::uint8_t head[8];
    if (file->ReadAt(std::int64_t(at), head, 8) != 8) break;
    const std::uint32_t tag = BE32(head), length = BE32(head + 4);
    if (tag == kEnd) break;
    if (length > kMaxChunkBytes || at + 8 + length > std::uint64_t(size)) return std::nullopt;
    std::vector<std::uint8_t> data(length);
    if (file->ReadAt(std::int64_t(at + 8), data.data(), length) != std::int64_t(length)) return std::nullopt;
    if (tag == kCueEx || tag == kCue) {
      // Cue points of 8 bytes: control and ADR, track (BCD), index (BCD), a zero,
      // and the address: an LBA (CUEX) or a zero and MSF (CUES), counted with the
      // 150 frames before LBA 0.
      for (std::size_t k = 0; k + 8 <= data.size(); k += 8) {
        const std::uint8_t* c = data.data() + k;
        const int track = FromBcd(c[1]), index = FromBcd(c[2]);
        if (track < 1 || track > kMaxCdTracks || index != 1) continue;
        const std::int64_t lba = tag == kCueEx ? std::int64_t(std::int32_t(BE32(c + 4)))
                                               : (FromBcd(c[5]) * 60 + FromBcd(c[6])) * 75 + FromBcd(c[7]) - 150;
        cue[track] = {c[0], lba};
      }
    } else if (tag == kDaoEx || tag == kDao) {
      ++session;
      const std::size_t wide = tag == kDaoEx ? 8 : 4, record = 18 + 3 * wide;
      if (data.size() < kDaoHeader) return std::nullopt;
      const int firstTrack = data[20];  // a plain number, not BCD
      for (std::size_t k = kDaoHeader, i = 0; k + record <= data.size() && dao.size() < std::size_t(kMaxCdTracks);
           k += record, ++i) {
        const std::uint8_t* t = data.data() + k;
        DaoTrack d;
        d.number = firstTrack + int(i);
        d.session = session;
        d.sectorBytes = BE16(t + 12);
        d.mode = BE16(t + 14);
        const auto off = [&](std::size_t j) { return wide == 8 ? BE64(t + 18 + 8 * j) : BE32(t + 18 + 4 * j); };
        d.index0 = off(0);
        d.index1 = off(1);
        d.end = off(2);
        dao.push_back(d);
      }
    }
    at += 8 + length;
  }
  if (dao.empty()) return std::nullopt;  // track-at-once files: read as before

  auto disc = std::make_shared<velCdDisc>();
  disc->Format = "NRG image";
  disc->Files.push_back({name, file});
  std::int64_t lba = 0;
  for (const DaoTrack& d : dao) {
    CdTrack t;
    t.Number = d.number;
    t.Session = d.session;
    t.Stride = d.sectorBytes;
    if (d.number < 1 || d.number > kMaxCdTracks || d.index0 > d.index1 || d.index1 > d.end ||
        d.end > std::uint64_t(size))
      return std::nullopt;
    const auto c = cue.find(d.number);
    // A data track has the control bit 0x40; without cue points, the mode codes
    // of audio (7, and 16 with subchannel) tell.
    const bool audio = c != cue.end() ? (c->second.first & 0x40) == 0 : d.mode == 7 || d.mode == 16;
    if (audio) {
      if (t.Stride != cd::kRawBytes && t.Stride != cd::kRawSubBytes) return std::nullopt;
      t.Mode = CdTrackMode::Audio;
    } else if (t.Stride == cd::kUserBytes) {
      t.Mode = CdTrackMode::Mode1_2048;
    } else if (t.Stride == cd::kMode2Bytes) {
      t.Mode = CdTrackMode::Mode2_2336;
    } else if (t.Stride == cd::kRawBytes || t.Stride == cd::kRawSubBytes) {
      // Raw sectors say their mode in their header.
      std::uint8_t sector[16] = {};
      file->ReadAt(std::int64_t(d.index1), sector, sizeof sector);
      t.Mode = sector[cd::raw::Mode] == 2 ? CdTrackMode::Mode2_2352 : CdTrackMode::Mode1_2352;
    } else {
      return std::nullopt;
    }
    t.Offset = std::int64_t(d.index1);
    t.Length = t.StoredFrames = std::int64_t((d.end - d.index1) / t.Stride);
    t.Pregap = std::int64_t((d.index1 - d.index0) / t.Stride);
    t.Start = c != cue.end() && c->second.second >= 0 ? c->second.second : lba + t.Pregap;
    if (t.Start > kMaxCdFrames || t.Length > kMaxCdFrames) return std::nullopt;
    lba = t.Start + t.Length;
    disc->Tracks.push_back(t);
  }
  std::sort(disc->Tracks.begin(), disc->Tracks.end(),
            [](const CdTrack& a, const CdTrack& b) { return a.Number < b.Number; });
  return CdOpenResult{disc, {}};
}

}  // namespace vel
