/*
 * Turns the text of a cue sheet into a disc whose tracks have byte offsets, lengths and disc
 * addresses. The parser goes through the text line by line and gathers files and tracks in sheet
 * order: a TRACK belongs to the latest FILE, and an INDEX or gap to the latest TRACK, so the order
 * of commands matters. The layout runs only after the last line, because a track's length depends
 * on where the next one starts. The first problem found ends the work with a null disc and a
 * message.
 */
#include "cdimage/CueSheet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "cdimage/CdSector.h"

namespace vel {
namespace {

// Changes ASCII letters only, whatever the locale, so other bytes of a word pass through as they
// are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The words of a line; a quoted word keeps its blanks.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      // A quote that is never closed takes the rest of the line. An empty pair of quotes still
      // counts as a word, which keeps the positions of later words right.
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      w = std::string(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

// "mm:ss:ff" as frames.
std::optional<std::int64_t> ParseMsf(const std::string& text) {
  unsigned m = 0, s = 0, f = 0;
  char tail = 0;
  // The %c after the frames catches trailing text: "00:02:00x" converts four items instead of
  // three and is refused. For a good time such as 02:30:10 the result is (2 * 60 + 30) * 75 + 10 =
  // 11260.
  if (std::sscanf(text.c_str(), "%3u:%2u:%2u%c", &m, &s, &f, &tail) != 3 || s >= 60 || f >= 75) return std::nullopt;
  const std::int64_t frames = (std::int64_t(m) * 60 + s) * cd::kFramesPerSecond + f;
  if (frames > kMaxCdFrames) return std::nullopt;
  return frames;
}

// Takes plain digits only, without sign or blanks. Three digits at most keep v under 1000, so it
// cannot overflow; a caller that can't accept 0 has to test for it.
std::optional<int> ParseNumber(const std::string& text, int most) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v <= most ? std::optional<int>(v) : std::nullopt;
}

// A track as the sheet states it, before layout. An index of -1 means the sheet has not given it,
// since 0 is a real position.
struct SheetTrack {
  int number = 0;
  int session = 1;
  CdTrackMode mode = CdTrackMode::Mode1_2352;
  int file = -1;
  std::int64_t index0 = -1, index1 = -1;  // frames into the file
  std::int64_t pregap = 0, postgap = 0;   // frames not stored
};

struct SheetFile {
  std::string name;
  std::shared_ptr<velByteSource> source;
  bool bigEndian = false;
};

CdOpenResult Fail(std::string why) { return {nullptr, std::move(why)}; }

std::string LineRef(int line) { return "line " + std::to_string(line) + " of the cue sheet"; }

// Places the sheet's tracks: where each INDEX 01 lies in its file, how many frames
// the track has to the next one (or to its file's end) and its disc address.
CdOpenResult Lay(std::vector<SheetTrack>& tracks, std::vector<SheetFile>& files) {
  auto disc = std::make_shared<velCdDisc>();
  disc->Format = "cue sheet";
  for (SheetFile& f : files) disc->Files.push_back({f.name, f.source});
  std::int64_t lba = 0;
  int session = 1;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const SheetTrack& s = tracks[i];
    if (s.index1 < 0) return Fail("track " + std::to_string(s.number) + " of the cue sheet has no INDEX 01");
    const std::int64_t first = s.index0 >= 0 ? s.index0 : s.index1;
    // The byte offset of the track's first index: the frames before it in the file,
    // each as large as its own track's sectors.
    std::int64_t bytes = 0, from = -1;
    std::uint32_t stride = 0;
    for (std::size_t k = 0; k <= i; ++k) {
      // Offsets restart in each file, so only tracks of the same file count. Those before track i
      // had their INDEX 01 checked on their own turn of the outer loop.
      if (tracks[k].file != s.file) continue;
      const std::int64_t kFirst = tracks[k].index0 >= 0 ? tracks[k].index0 : tracks[k].index1;
      if (kFirst < from)
        return Fail("track " + std::to_string(tracks[k].number) + " of the cue sheet starts before the one before it");
      // Sector sizes can differ within a file, so each run of frames is counted at the size of the
      // track it belongs to. With a MODE1/2048 track at frame 0 and an AUDIO track whose INDEX 00
      // is at 1000, the second begins at byte 1000 * 2048 = 2048000, not at 1000 * 2352.
      bytes = from < 0 ? kFirst * std::int64_t(CdModeSectorBytes(tracks[k].mode)) : bytes + (kFirst - from) * stride;
      from = kFirst;
      stride = CdModeSectorBytes(tracks[k].mode);
    }
    CdTrack t;
    t.Number = s.number;
    t.Session = s.session;
    t.Mode = s.mode;
    t.File = s.file;
    t.Stride = CdModeSectorBytes(s.mode);
    // The offset is that of INDEX 01, so the stored pregap is stepped over: from byte 2048000, 150
    // audio frames on gives 2048000 + 150 * 2352 = 2400800.
    t.Offset = bytes + (s.index1 - first) * std::int64_t(t.Stride);
    t.BigEndianAudio = files[std::size_t(s.file)].bigEndian && IsAudioMode(s.mode);
    const std::int64_t fileSize = files[std::size_t(s.file)].source->Size();
    // Whole sectors from INDEX 01 to the end of the file; a partial last one is dropped, and an
    // offset past the end gives 0.
    const std::int64_t inFile = std::max<std::int64_t>(0, (fileSize - t.Offset) / t.Stride);
    const SheetTrack* next = i + 1 < tracks.size() && tracks[i + 1].file == s.file ? &tracks[i + 1] : nullptr;
    if (next) {
      const std::int64_t nextFirst = next->index0 >= 0 ? next->index0 : next->index1;
      if (nextFirst < s.index1)
        return Fail("track " + std::to_string(next->number) + " of the cue sheet starts before the one before it");
      // The track stops at the next one's INDEX 00 when there is one, so those pregap frames
      // belong to the next track.
      t.Length = nextFirst - s.index1;
    } else {
      t.Length = inFile;
    }
    // A file cut short leaves Length as the sheet has it and lowers only the count of frames that
    // can be read.
    t.StoredFrames = std::min(t.Length, inFile);
    t.Pregap = (s.index1 - first) + s.pregap;
    t.Postgap = s.postgap;
    if (s.session != session) {
      // A new session begins after the lead-out and lead-in of the last one.
      lba += session == 1 ? 11250 : 6750;
      session = s.session;
    }
    // PREGAP frames take up disc addresses but no bytes, so they move lba and leave the offset
    // alone. If the last track ended at 1000 and this one has PREGAP 00:02:00 and no INDEX 00, it
    // starts at 1150.
    lba += s.pregap;
    t.Start = lba + (s.index1 - first);
    lba = t.Start + t.Length + s.postgap;
    if (lba > kMaxCdFrames) return Fail("the tracks of the cue sheet run past the end of any CD");
    disc->Tracks.push_back(t);
  }
  if (disc->Tracks.empty()) return Fail("the cue sheet names no track");
  return {disc, {}};
}

}  // namespace

CdOpenResult ParseCueSheet(std::string_view text, const CdFileOpener& open) {
  if (text.size() > kMaxCueSheetBytes) return Fail("the cue sheet is larger than any cue sheet");
  std::vector<SheetFile> files;
  std::vector<SheetTrack> tracks;
  int session = 1;
  int lineNumber = 0;
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte order mark
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> w = Words(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    if (w.empty()) continue;
    const std::string command = Upper(w[0]);
    if (command == "FILE") {
      if (w.size() < 3) return Fail(LineRef(lineNumber) + " names no file type");
      if (files.size() >= kMaxCdTracks) return Fail("the cue sheet names more files than a CD has tracks");
      const std::string type = Upper(w.back());
      if (type != "BINARY" && type != "MOTOROLA")
        return Fail("the cue sheet's file \"" + PrintableName(w[1]) + "\" is of type " + PrintableName(type) +
                    "; only BINARY and MOTOROLA files are read");
      // An unquoted name with blanks spreads over the words before the type.
      std::string name = w[1];
      // The words are joined with single blanks: FILE my disc.bin BINARY gives "my disc.bin". A
      // name with tabs or several blanks in a row has to be quoted to survive.
      for (std::size_t k = 2; k + 1 < w.size(); ++k) name += " " + w[k];
      std::string error;
      auto source = open(name, error);
      if (!source) return Fail("the cue sheet names " + error);
      files.push_back({PrintableName(name), std::move(source), type == "MOTOROLA"});
    } else if (command == "TRACK") {
      if (w.size() < 3) return Fail(LineRef(lineNumber) + " is an incomplete TRACK");
      if (files.empty()) return Fail(LineRef(lineNumber) + " places a track before any FILE");
      const auto number = ParseNumber(w[1], kMaxCdTracks);
      SheetTrack t;
      if (!number || *number == 0 || !ParseCdTrackMode(Upper(w[2]), t.mode))
        return Fail(LineRef(lineNumber) + " is not a track number and mode the sheet can have");
      // Numbers must rise but may skip, and the first need not be 1.
      if (!tracks.empty() && *number <= tracks.back().number)
        return Fail("track " + std::to_string(*number) + " of the cue sheet does not follow track " +
                    std::to_string(tracks.back().number));
      t.number = *number;
      t.session = session;
      t.file = int(files.size()) - 1;
      tracks.push_back(t);
    } else if (command == "INDEX") {
      if (tracks.empty() || w.size() < 3) return Fail(LineRef(lineNumber) + " is an INDEX outside a track");
      const auto number = ParseNumber(w[1], 99);
      const auto at = ParseMsf(w[2]);
      if (!number || !at) return Fail(LineRef(lineNumber) + " is not an index number and time");
      SheetTrack& t = tracks.back();
      // A track lies in one file, because the layout measures both its indexes from the start of
      // that file. An INDEX that comes after a new FILE but before its TRACK is therefore refused.
      if (t.file != int(files.size()) - 1) return Fail(LineRef(lineNumber) + " indexes a file its track is not in");
      if (*number == 0) t.index0 = *at;
      if (*number == 1) {
        // An INDEX 00 not given is -1 and passes. Equal times pass too and give an empty pregap.
        // Index numbers from 2 up are checked for form and then ignored.
        if (t.index0 > *at) return Fail(LineRef(lineNumber) + " puts INDEX 01 before INDEX 00");
        t.index1 = *at;
      }
    } else if (command == "PREGAP" || command == "POSTGAP") {
      const auto at = w.size() >= 2 ? ParseMsf(w[1]) : std::nullopt;
      if (tracks.empty() || !at) return Fail(LineRef(lineNumber) + " is not a gap of a track");
      (command == "PREGAP" ? tracks.back().pregap : tracks.back().postgap) = *at;
    } else if (command == "REM" && w.size() >= 3 && Upper(w[1]) == "SESSION") {
      const auto number = ParseNumber(w[2], kMaxCdTracks);
      // Repeating the current number is allowed; going back is not. The new number applies to the
      // tracks that follow.
      if (!number || *number < session) return Fail(LineRef(lineNumber) + " is not a session after the last");
      session = *number;
    }
    // REM, TITLE, PERFORMER, FLAGS, ISRC, CATALOG, CDTEXTFILE, SONGWRITER: not needed to read the disc.
  }
  return Lay(tracks, files);
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte more than the limit is asked for, so a file that is too large shows itself by filling
  // it, with no need to ask for its size first. A shorter file ends the read early, and gcount
  // still tells how much came.
  text.assign(limit + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  const std::size_t got = std::size_t(in.gcount());
  if (got > limit) return false;
  text.resize(got);
  return true;
}

CdOpenResult OpenCueSheet(const std::string& path) {
  std::string text;
  if (!ReadSmallFile(path, kMaxCueSheetBytes, text)) return Fail("the cue sheet cannot be read or is too large");
  return ParseCueSheet(text, SetFolderOpener(path));
}

}  // namespace vel
