/*
 * Turns a CloneCD descriptor and the raw image beside it into a disc with a list of tracks. The
 * descriptor's INI-style text is split into sections, whose entries give track starts, session
 * lead-outs, modes and INDEX 0 positions. If no entry yields a track, starts are recovered by
 * scanning the Q channel of the subchannel data, when there is any. Both routes fill the same
 * track records, and a final pass turns each into a byte offset and length by looking at the track
 * after it. Failures return no disc and a message.
 */
#include "cdimage/CloneCd.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "cdimage/CdSector.h"
#include "cdimage/CueSheet.h"

namespace vel {
namespace {

using Section = std::map<std::string, std::string>;  // lower-case keys

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Trim(std::string_view s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(" \t\r") - a + 1));
}

// Sections by lower-case name, in the order of the file; at most kMaxSections.
constexpr std::size_t kMaxSections = 1024;
// Keys before the first section header are dropped. Sections with equal names stay separate, while
// a key repeated within one section keeps its last value. Trimming each line also removes the \r
// of CRLF files.
std::vector<std::pair<std::string, Section>> ParseIni(std::string_view text) {
  std::vector<std::pair<std::string, Section>> sections;
  std::size_t pos = 0;
  while (pos < text.size() && sections.size() <= kMaxSections) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({Lower(Trim(line.substr(1, line.size() - 2))), {}});
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos && !sections.empty()) {
      sections.back().second[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
  }
  return sections;
}

// A decimal or 0x-prefixed number of at most 9 digits.
std::optional<std::int64_t> Number(const Section& s, const std::string& key) {
  const auto it = s.find(key);
  if (it == s.end()) return std::nullopt;
  std::string v = it->second;
  // The sign goes before the prefix is looked for, so "-0x10" is read as -16.
  bool negative = !v.empty() && v[0] == '-';
  if (negative) v.erase(0, 1);
  int base = 10;
  if (v.size() > 2 && (v.substr(0, 2) == "0x" || v.substr(0, 2) == "0X")) {
    base = 16;
    v.erase(0, 2);
  }
  // The limit counts digits after the sign and prefix. Nine hex digits stay below 2^36, so the sum
  // below cannot overflow.
  if (v.empty() || v.size() > 9) return std::nullopt;
  std::int64_t n = 0;
  for (char c : v) {
    // 99 is above either base, so a stray character makes the whole value invalid, as does a hex
    // letter without the 0x prefix.
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : 99;
    if (d >= base) return std::nullopt;
    n = n * base + d;
  }
  return negative ? -n : n;
}

// A track as found in an entry or in the Q channel. Its start is a sector index into the image,
// later multiplied directly into a byte offset; tracks found by the Q scan keep session 1.
struct TocTrack {
  int number = 0, session = 1;
  std::int64_t start = 0;
  bool data = false;
  int mode = -1;  // from [TRACK n]: 0 audio, 1, 2
  std::int64_t index0 = -1;
};

// Digits are not checked: 0x12 gives 12, but 0xAA gives 110, so callers must range-check the
// result.
int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0xF); }

// CRC-16 with polynomial 0x1021 and initial value 0 over the first ten Q bytes, inverted at the
// end. The result is compared with bytes 10 and 11, high byte first.
std::uint16_t QCrc(const std::uint8_t* q) {
  std::uint16_t crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc ^= std::uint16_t(q[i] << 8);
    for (int k = 0; k < 8; ++k) crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return std::uint16_t(~crc);
}

// Track starts from the Q channel: the first sector of each track number at
// index 1, from position entries (ADR 1) whose CRC holds.
std::vector<TocTrack> TracksFromSubchannel(velByteSource& sub, std::int64_t sectors) {
  std::vector<TocTrack> tracks;
  constexpr std::int64_t kRun = 1024;
  std::vector<std::uint8_t> buffer(std::size_t(kRun) * cd::kSubchannelBytes);
  for (std::int64_t first = 0; first < sectors; first += kRun) {
    const std::int64_t n = std::min(kRun, sectors - first);
    // A failed read ends the scan but keeps the tracks already found.
    if (sub.ReadAt(first * cd::kSubchannelBytes, buffer.data(), std::size_t(n) * cd::kSubchannelBytes) < 0) break;
    for (std::int64_t k = 0; k < n; ++k) {
      // The P channel fills the first 12 bytes of a sector's record and Q the next 12.
      const std::uint8_t* q = buffer.data() + k * cd::kSubchannelBytes + 12;
      if ((q[0] & 0x0F) != 1 || QCrc(q) != ((std::uint16_t(q[10]) << 8) | q[11])) continue;
      const int track = FromBcd(q[1]), index = FromBcd(q[2]);
      if (track < 1 || track > kMaxCdTracks || index != 1) continue;
      // Numbers must rise, so only the first matching sector of a track sets its start, and a
      // later lower number is ignored.
      if (!tracks.empty() && tracks.back().number >= track) continue;
      TocTrack t;
      t.number = track;
      t.start = first + k;
      // Control bits sit in the high nibble here, so 0x40 is the same data flag as 0x04 in a
      // descriptor entry.
      t.data = (q[0] & 0x40) != 0;
      tracks.push_back(t);
    }
  }
  return tracks;
}

CdOpenResult Fail(std::string why) { return {nullptr, std::move(why)}; }

}  // namespace

CdOpenResult ParseCloneCd(std::string_view text, const std::shared_ptr<velByteSource>& image,
                          const std::shared_ptr<velByteSource>& subchannel, const std::string& imageName) {
  if (text.size() > kMaxCueSheetBytes) return Fail("the CloneCD descriptor is larger than any descriptor");
  const auto sections = ParseIni(text);
  bool isCloneCd = false;
  std::map<int, TocTrack> toc;
  std::map<int, std::int64_t> leadOut;                    // by session
  std::map<int, std::pair<int, std::int64_t>> trackInfo;  // [TRACK n]: mode, INDEX 0
  for (const auto& [name, s] : sections) {
    if (name == "clonecd") isCloneCd = true;
    if (name.rfind("entry ", 0) == 0) {
      const auto point = Number(s, "point"), lba = Number(s, "plba"), session = Number(s, "session");
      const auto control = Number(s, "control");
      if (!point || !lba || !session || *session < 1 || *session > kMaxCdTracks) continue;
      // Point 0xA2 is the session's lead-out, not a track, so it is taken before the track number
      // test.
      if (*point == 0xA2) leadOut[int(*session)] = *lba;
      if (*point < 1 || *point > kMaxCdTracks || *lba < 0 || *lba > kMaxCdFrames) continue;
      TocTrack& t = toc[int(*point)];
      t.number = int(*point);
      t.session = int(*session);
      t.start = *lba;
      t.data = control && (*control & 0x04);
    } else if (name.rfind("track ", 0) == 0) {
      const std::string number = name.substr(6);
      if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto mode = Number(s, "mode");
      const auto index0 = Number(s, "index 0");
      // -1 marks a missing value, so that 0 can still mean audio or an INDEX 0 at the first
      // sector.
      trackInfo[std::stoi(number)] = {mode ? int(*mode) : -1, index0 ? *index0 : -1};
    }
  }
  if (!isCloneCd) return Fail("the file is no CloneCD descriptor (it has no [CloneCD] section)");
  const std::int64_t sectors = image->Size() / cd::kRawBytes;
  std::vector<TocTrack> tracks;
  // The map yields tracks in number order whatever the order of the entries, and the end
  // calculation below relies on neighbours being adjacent.
  for (auto& [number, t] : toc) tracks.push_back(t);
  // A descriptor without its table of contents: the subchannel still tells
  // where each track begins.
  if (tracks.empty() && subchannel) tracks = TracksFromSubchannel(*subchannel, sectors);
  if (tracks.empty()) return Fail("the CloneCD descriptor lists no track, and no subchannel file tells them");
  auto disc = std::make_shared<velCdDisc>();
  disc->Format = "CloneCD image";
  disc->Files.push_back({imageName, image});
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const TocTrack& c = tracks[i];
    CdTrack t;
    t.Number = c.number;
    t.Session = c.session;
    const auto info = trackInfo.find(c.number);
    // An explicit mode wins over the data flag of the entry; without one, a data track is taken as
    // mode 1.
    const int mode = info != trackInfo.end() && info->second.first >= 0 ? info->second.first : c.data ? 1 : 0;
    t.Mode = mode == 0 ? CdTrackMode::Audio : mode == 2 ? CdTrackMode::Mode2_2352 : CdTrackMode::Mode1_2352;
    t.Start = c.start;
    t.Offset = c.start * cd::kRawBytes;
    t.Stride = cd::kRawBytes;
    // To the next track's first index (its INDEX 0 when the descriptor has one),
    // else to the session's lead-out, else to the end of the image.
    std::int64_t end = sectors;
    // If track 1 starts at 0 and track 2 at 10150 with INDEX 0 at 10000, track 1 ends at 10000 and
    // track 2 gets a pregap of 150. An INDEX 0 outside the current track's span is ignored in
    // favour of the next start.
    if (i + 1 < tracks.size() && tracks[i + 1].session == c.session) {
      end = tracks[i + 1].start;
      const auto next = trackInfo.find(tracks[i + 1].number);
      if (next != trackInfo.end() && next->second.second >= c.start && next->second.second < end)
        end = next->second.second;
    } else if (const auto lo = leadOut.find(c.session); lo != leadOut.end()) {
      end = lo->second;
    }
    if (end < c.start)
      return Fail("track " + std::to_string(c.number) + " of the CloneCD descriptor ends before it begins");
    t.Length = end - c.start;
    // Length is what the descriptor claims, StoredFrames what the image holds: a track of 200
    // frames from sector 900 of a 1000-sector image has 100 stored. The check above keeps Length
    // from being negative, which clamp needs.
    t.StoredFrames = std::clamp<std::int64_t>(sectors - c.start, 0, t.Length);
    if (info != trackInfo.end() && info->second.second >= 0 && info->second.second < c.start)
      t.Pregap = c.start - info->second.second;
    disc->Tracks.push_back(t);
  }
  return {disc, {}};
}

CdOpenResult OpenCloneCd(const std::string& path) {
  std::string text;
  if (!ReadSmallFile(path, kMaxCueSheetBytes, text))
    return Fail("the CloneCD descriptor cannot be read or is too large");
  const std::string imagePath = SiblingFile(path, ".img");
  if (imagePath.empty()) return Fail("the CloneCD image file (.img) beside it is missing");
  int error = 0;
  auto image = OpenFileSource(imagePath, &error);
  if (!image) return Fail("the CloneCD image file cannot be opened");
  // The subchannel file is optional: its absence is no error here, since it matters only when the
  // descriptor lists no usable track.
  const std::string subPath = SiblingFile(path, ".sub");
  auto sub = subPath.empty() ? nullptr : OpenFileSource(subPath);
  const std::size_t slash = imagePath.find_last_of('/');
  return ParseCloneCd(text, image, sub,
                      PrintableName(slash == std::string::npos ? imagePath : imagePath.substr(slash + 1)));
}

}  // namespace vel
