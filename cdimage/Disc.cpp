/*
 * Keeps the sheet word and sector size of each track mode in one table, which the lookups by mode
 * and by word both search, and picks the disc's data track.
 */
#include "cdimage/Disc.h"

namespace vel {
namespace {

struct ModeName {
  CdTrackMode mode;
  const char* name;
  std::uint32_t bytes;
};
constexpr ModeName kModes[] = {
    {CdTrackMode::Mode1_2048, "MODE1/2048", 2048}, {CdTrackMode::Mode1_2352, "MODE1/2352", 2352},
    {CdTrackMode::Mode2_2336, "MODE2/2336", 2336}, {CdTrackMode::Mode2_2352, "MODE2/2352", 2352},
    {CdTrackMode::Audio, "AUDIO", 2352},           {CdTrackMode::Cdg, "CDG", 2448},
};

}  // namespace

const char* CdTrackModeName(CdTrackMode mode) {
  for (const ModeName& m : kModes)
    if (m.mode == mode) return m.name;
  return "";
}

// The match is exact, so the caller supplies upper case; mode is left untouched on failure.
bool ParseCdTrackMode(const std::string& word, CdTrackMode& mode) {
  for (const ModeName& m : kModes)
    if (word == m.name) {
      mode = m.mode;
      return true;
    }
  return false;
}

std::uint32_t CdModeSectorBytes(CdTrackMode mode) {
  for (const ModeName& m : kModes)
    if (m.mode == mode) return m.bytes;
  return 2352;
}

const CdTrack* velCdDisc::DataTrack() const {
  const CdTrack* found = nullptr;
  for (const CdTrack& t : Tracks) {
    if (IsAudioMode(t.Mode)) continue;
    // Only a higher session replaces the find, so data tracks in sessions 1, 2 and 2 give the
    // second.
    if (!found || t.Session > found->Session) found = &t;
  }
  return found;
}

}  // namespace vel
