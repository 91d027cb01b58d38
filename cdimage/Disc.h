#pragma once
// A CD as a set of files describes it: sessions of tracks, each track a run of
// sectors stored in one of the set's files, with how each sector is laid out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/ByteSource.h"

namespace vel {

enum class CdTrackMode : std::uint8_t {
  Mode1_2048,  // user data only
  Mode1_2352,  // sync, header, 2048 bytes, EDC and ECC
  Mode2_2336,  // Mode 2 without sync and header
  Mode2_2352,  // Mode 2 (XA Form 1 or Form 2 by each sector's subheader)
  Audio,       // 2352 bytes of 16-bit stereo samples
  Cdg,         // audio with its 96 subchannel bytes (karaoke graphics)
};

// The sheet's words for a mode ("MODE1/2352"), and back (false for an unknown word).
const char* CdTrackModeName(CdTrackMode mode);
bool ParseCdTrackMode(const std::string& word, CdTrackMode& mode);
// Bytes of a sector in the track's own layout, before any subchannel.
std::uint32_t CdModeSectorBytes(CdTrackMode mode);
inline bool IsAudioMode(CdTrackMode m) { return m == CdTrackMode::Audio || m == CdTrackMode::Cdg; }

struct CdTrack {
  int Number = 0;   // 1 to 99
  int Session = 1;  // 1 upward
  CdTrackMode Mode = CdTrackMode::Mode1_2048;
  std::int64_t Start = 0;    // LBA of INDEX 01
  std::int64_t Length = 0;   // frames from INDEX 01 to the next track (or the end of its file)
  std::int64_t Pregap = 0;   // frames before INDEX 01 (INDEX 00 and PREGAP)
  std::int64_t Postgap = 0;  // frames after the track's data, not stored
  // Where INDEX 01's sector lies: the set's file number and the byte offset in it;
  // Stride bytes from one sector to the next (the sector and any subchannel after it).
  int File = 0;
  std::int64_t Offset = 0;
  std::uint32_t Stride = 2352;
  bool BigEndianAudio = false;  // MOTOROLA files and CHD audio: samples stored high byte first
  // Frames the file holds of the track, when the file ends before the track does.
  std::int64_t StoredFrames = 0;
};

struct CdFile {
  std::string Name;  // as the set names it, for messages
  std::shared_ptr<velByteSource> Source;
};

struct velCdDisc {
  std::string Format;  // "Cue sheet", "CloneCD image", ...
  std::vector<CdFile> Files;
  std::vector<CdTrack> Tracks;  // in disc order

  int SessionCount() const { return Tracks.empty() ? 0 : Tracks.back().Session; }
  // The first data track of the last session that has one, or null on an audio CD.
  const CdTrack* DataTrack() const;
};

// A sheet or header names at most this many tracks; more is damage.
constexpr int kMaxCdTracks = 99;
// No CD holds more frames than 100 minutes (some overburnt discs pass 80).
constexpr std::int64_t kMaxCdFrames = 100LL * 60 * 75;

// What opening a set gives: the disc, or the reason it cannot be read.
struct CdOpenResult {
  std::shared_ptr<velCdDisc> Disc;
  std::string Error;  // "the cue sheet names \"a.bin\", which is missing"
};

}  // namespace vel
