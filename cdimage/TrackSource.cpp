/*
 * Presents the tracks of a disc as readable bytes: data sectors cut down to their 2048 user bytes,
 * and audio frames behind a WAVE header. Both sources turn a byte offset into a sector of the
 * track, fetch it through the ReadAt of the track's file and copy out the part asked for. A read
 * that meets a bad or absent sector still delivers the readable rest, leaves zeros in the gaps and
 * returns -1; UnreadableReason then words the cause for the same span. Each source shares
 * ownership of the disc, which holds the files. DiscFacts and DiscRows describe the same disc for
 * display.
 */
#include "cdimage/TrackSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cdimage/CdSector.h"
#include "image/FileFormats.h"

namespace vel {
namespace {

// Chunks start at multiples of this, so a sequential reader decodes each run of 32 sectors (64 KB
// of user data) once, however small its reads are.
constexpr std::int64_t kChunkSectors = 32;
// The verdicts kept per sector in m_checks. BadEdc and BadSync come from the sector decoder;
// PastFile and ReadError are set in LoadChunk from how much the file delivered.
enum Check { Good = 0, BadEdc = 1, BadSync = 2, PastFile = 3, ReadError = 4 };

// Frames of the track that its file holds.
std::int64_t StoredFrames(const CdTrack& t) { return std::clamp<std::int64_t>(t.StoredFrames, 0, t.Length); }

// Written byte by byte, so the result does not depend on the host's byte order: 44100 (0xAC44)
// becomes 44 AC 00 00.
void PutLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

// The track is copied, so the pointer need not outlive the call. The parameter disc is moved from
// in the initializer list; the body has to use m_disc.
velCdDataSource::velCdDataSource(std::shared_ptr<const velCdDisc> disc, const CdTrack* track, bool absolute)
    : m_disc(std::move(disc)), m_track(track ? *track : CdTrack{}), m_hasTrack(track != nullptr) {
  // With no track the length is forced to zero, so no sector of a track can be reached and
  // LoadChunk is not called.
  if (!track) m_track.Length = m_track.StoredFrames = 0;
  // All later arithmetic counts sectors from the track's first one; m_base is what converts them
  // to the presented bytes and back.
  m_base = absolute ? std::max<std::int64_t>(0, m_track.Start) : 0;
  // Only data tracks that end at or before this one's start are taken. They are built without
  // absolute, so their own m_base is 0 and they collect no earlier tracks in turn, which ends the
  // recursion.
  if (m_base > 0)
    for (const CdTrack& t : m_disc->Tracks)
      if (!IsAudioMode(t.Mode) && t.Start >= 0 && t.Start + t.Length <= m_base)
        m_earlier.push_back(std::make_shared<velCdDataSource>(m_disc, &t, false));
  // A raw pointer is enough because m_disc keeps the file's owner alive. A file index outside the
  // list leaves it null, and LoadChunk then marks every sector PastFile.
  if (m_hasTrack && m_track.File >= 0 && std::size_t(m_track.File) < m_disc->Files.size())
    m_file = m_disc->Files[std::size_t(m_track.File)].Source.get();
}

std::int64_t velCdDataSource::Size() const { return (m_base + m_track.Length) * cd::kUserBytes; }

// Offers the file's descriptor only if presented offset n is also offset n of the file. Any header
// bytes per sector, a starting offset, sectors before the track or missing frames would break
// that, and -1 sends the caller through ReadAt.
int velCdDataSource::Fd() const {
  // Plain 2048-byte sectors from the start of their file: the file's own bytes.
  const bool plain = m_track.Mode == CdTrackMode::Mode1_2048 && m_track.Stride == cd::kUserBytes &&
                     m_track.Offset == 0 && m_base == 0 && StoredFrames(m_track) == m_track.Length;
  return plain && m_file ? m_file->Fd() : -1;
}

// Replaces the cached chunk with the one starting at first, which must lie inside the track (0 <=
// first < Length). Both callers pass a multiple of kChunkSectors. It is const because reasons are
// looked up through it too; the mutable buffers it fills are shared by all calls on this object,
// without a lock.
void velCdDataSource::LoadChunk(std::int64_t first) const {
  // The last chunk may be short: a track of 100 sectors ends with a chunk at 96 that holds 4. The
  // size of m_checks records this and serves as the chunk's length in the cache tests.
  const std::int64_t count = std::min(kChunkSectors, m_track.Length - first);
  m_chunkFirst = first;
  m_chunk.assign(std::size_t(count) * cd::kUserBytes, 0);
  m_checks.assign(std::size_t(count), Good);
  // How many of the chunk's sectors the file holds. With 40 stored frames the chunk at 32 gets 8,
  // and the other 24 are marked PastFile without a read.
  const std::int64_t stored = std::clamp<std::int64_t>(StoredFrames(m_track) - first, 0, count);
  for (std::int64_t k = stored; k < count; ++k) m_checks[std::size_t(k)] = PastFile;
  if (stored == 0 || !m_file) {
    if (!m_file) std::fill(m_checks.begin(), m_checks.end(), int(PastFile));
    return;
  }
  m_raw.resize(std::size_t(stored) * m_track.Stride);
  // Sectors lie Stride bytes apart in the file, whatever part of them is user data: with a stride
  // of 2352, sector 32 begins 75264 bytes after the track's Offset.
  const std::int64_t at = m_track.Offset + first * std::int64_t(m_track.Stride);
  const std::int64_t got = m_file->ReadAt(at, m_raw.data(), m_raw.size());
  for (std::int64_t k = 0; k < stored; ++k) {
    const std::uint8_t* s = m_raw.data() + k * m_track.Stride;
    std::uint8_t* out = m_chunk.data() + k * cd::kUserBytes;
    // A sector counts only if the read covered it whole. With a stride of 2352 and 5000 bytes
    // read, sectors 0 and 1 end at 2352 and 4704 and are used, while sector 2 would end at 7056
    // and is marked PastFile.
    if (got < 0 || (k + 1) * std::int64_t(m_track.Stride) > got) {
      m_checks[std::size_t(k)] = got < 0 ? ReadError : PastFile;
      continue;
    }
    // Stays Good for the modes that are merely copied, as the decoder is not called for them and
    // nothing is verified.
    cd::SectorCheck c = cd::SectorCheck::Good;
    switch (m_track.Mode) {
      case CdTrackMode::Mode1_2048: std::memcpy(out, s, cd::kUserBytes); break;
      case CdTrackMode::Mode1_2352: c = cd::UserData(s, false, out); break;
      case CdTrackMode::Mode2_2352: c = cd::UserData(s, true, out); break;
      case CdTrackMode::Mode2_2336: c = cd::Mode2UserData(s, out); break;
      default: std::memcpy(out, s, cd::kUserBytes); break;
    }
    if (c == cd::SectorCheck::BadEdc) m_checks[std::size_t(k)] = BadEdc;
    if (c == cd::SectorCheck::BadSync) m_checks[std::size_t(k)] = BadSync;
    // The same sector is met again whenever its chunk is reloaded, hence the search for
    // duplicates. The size is tested first, so a full list costs no search, and the limit of 4096
    // keeps the linear search short.
    if (m_checks[std::size_t(k)] != Good && m_failed.size() < 4096 &&
        std::find(m_failed.begin(), m_failed.end(), first + k) == m_failed.end())
      m_failed.push_back(first + k);
    // The decoder may have written user data before it found the fault, so the slot is cleared to
    // keep bad bytes out of the chunk.
    if (m_checks[std::size_t(k)] != Good) std::memset(out, 0, cd::kUserBytes);
  }
}

// Goes sector by sector and does not stop at a bad one, so after -1 the buffer still holds every
// good sector of the span with zeros between them. Returns 0 at or past the end, and a short count
// for a read that crosses it.
std::int64_t velCdDataSource::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Clearing the whole buffer first is what makes the skipped sectors read as zeros; the loop
  // writes good data only.
  std::memset(out, 0, size);
  if (offset < 0) return -1;
  const std::int64_t end = std::min<std::int64_t>(Size(), offset + std::int64_t(size));
  if (offset >= end) return 0;
  bool failed = false;
  for (std::int64_t pos = offset; pos < end;) {
    // With m_base 150, offset 307300 is 100 bytes into disc sector 150, which gives sector 0 of
    // the track and within 100.
    const std::int64_t sector = pos / cd::kUserBytes - m_base;
    const std::int64_t within = pos % cd::kUserBytes;
    const std::int64_t n = std::min<std::int64_t>(end - pos, cd::kUserBytes - within);
    if (sector < 0) {
      // Before the track: an earlier data track's sector, or none.
      velCdDataSource* earlier = EarlierTrack(sector + m_base);
      // The earlier source counts from its own first sector, so the disc address is rebased:
      // address 30 in a track starting at 10 is its sector 20, byte 40960. As n stays within one
      // sector, the read cannot run over that track's end.
      const std::int64_t local = earlier ? (sector + m_base - earlier->Track().Start) * cd::kUserBytes + within : 0;
      if (!earlier || earlier->ReadAt(local, out + (pos - offset), std::size_t(n)) != n) failed = true;
      pos += n;
      continue;
    }
    if (m_chunkFirst < 0 || sector < m_chunkFirst || sector >= m_chunkFirst + std::int64_t(m_checks.size()))
      LoadChunk(sector - sector % kChunkSectors);
    const std::int64_t index = sector - m_chunkFirst;
    if (m_checks[std::size_t(index)] == Good)
      std::memcpy(out + (pos - offset), m_chunk.data() + index * cd::kUserBytes + within, std::size_t(n));
    else
      failed = true;
    pos += n;
  }
  return failed ? -1 : end - offset;
}

// Here index counts from the track's start; adding Start makes the message name the address on the
// disc. For ReadError the file beneath is asked for its own reason, and the general wording is
// used only if it has none.
std::string velCdDataSource::SectorProblem(std::int64_t index, int check) const {
  const std::string where =
      "sector " + std::to_string(m_track.Start + index) + " of track " + std::to_string(m_track.Number);
  const std::string file =
      m_file ? "\"" + m_disc->Files[std::size_t(m_track.File)].Name + "\"" : std::string("its file");
  switch (check) {
    case BadEdc: return where + " fails its EDC check";
    case BadSync: return where + " has no sync pattern";
    case PastFile: return where + " lies past the end of " + file;
    case ReadError: {
      const std::string below =
          m_file ? m_file->UnreadableReason(m_track.Offset + index * m_track.Stride, m_track.Stride) : std::string();
      return where + (below.empty() ? " cannot be read from " + file : ": " + below);
    }
    default: return {};
  }
}

// Walks the span in the order ReadAt does and returns the first problem found, or an empty string
// if each sector is good. It may decode chunks to find out, replacing the cached one.
std::string velCdDataSource::UnreadableReason(std::int64_t offset, std::int64_t size) const {
  if (offset < 0 || size <= 0) return {};
  // The end is made relative to the track like the sector numbers, and may be negative. With
  // m_base 150, a query for bytes 0 to 2047 gives -305152, so the loop visits sector -150 (at
  // -307200) and stops at -149.
  const std::int64_t end = std::min(Size(), offset + size) - m_base * cd::kUserBytes;
  for (std::int64_t sector = offset / cd::kUserBytes - m_base; sector * cd::kUserBytes < end; ++sector) {
    if (sector < 0) {
      velCdDataSource* earlier = EarlierTrack(sector + m_base);
      if (!earlier) return "sector " + std::to_string(sector + m_base) + " is in no data track";
      const std::string why =
          earlier->UnreadableReason((sector + m_base - earlier->Track().Start) * cd::kUserBytes, cd::kUserBytes);
      if (!why.empty()) return why;
      continue;
    }
    if (m_chunkFirst < 0 || sector < m_chunkFirst || sector >= m_chunkFirst + std::int64_t(m_checks.size()))
      LoadChunk(sector - sector % kChunkSectors);
    const int check = m_checks[std::size_t(sector - m_chunkFirst)];
    if (check != Good) return SectorProblem(sector, check);
  }
  return {};
}

// Builds the header once; ReadAt copies from it. m_header starts zeroed, so the single-byte stores
// below also leave the high bytes of their 16-bit fields at 0.
velCdWaveSource::velCdWaveSource(std::shared_ptr<const velCdDisc> disc, const CdTrack& track)
    : m_disc(std::move(disc)), m_track(track) {
  // The cap keeps data + 36, the RIFF size written next, within 32 bits. A track of 75 frames has
  // 176400 bytes of samples and a RIFF size of 176436.
  const std::uint32_t data = std::uint32_t(std::min<std::int64_t>(m_track.Length * cd::kRawBytes, 0xFFFFFFFF - 36));
  std::memcpy(m_header, "RIFF", 4);
  PutLE32(m_header + 4, data + 36);
  std::memcpy(m_header + 8, "WAVEfmt ", 8);
  PutLE32(m_header + 16, 16);
  m_header[20] = 1;  // PCM
  m_header[22] = 2;  // channels
  PutLE32(m_header + 24, 44100);
  PutLE32(m_header + 28, 44100 * 4);
  m_header[32] = 4;   // bytes per frame of samples
  m_header[34] = 16;  // bits per sample
  std::memcpy(m_header + 36, "data", 4);
  PutLE32(m_header + 40, data);
}

std::int64_t velCdWaveSource::Size() const { return std::int64_t(kHeaderBytes) + m_track.Length * cd::kRawBytes; }

std::int64_t velCdWaveSource::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memset(out, 0, size);
  if (offset < 0) return -1;
  const std::int64_t end = std::min<std::int64_t>(Size(), offset + std::int64_t(size));
  if (offset >= end) return 0;
  std::int64_t pos = offset;
  // A read may begin inside the header and run on into the samples: 10 bytes from offset 40 take 4
  // from the header and leave pos at 44, the first sample byte.
  if (pos < std::int64_t(kHeaderBytes)) {
    const std::int64_t n = std::min<std::int64_t>(end, kHeaderBytes) - pos;
    std::memcpy(out, m_header + pos, std::size_t(n));
    pos += n;
  }
  // A negative index turns into a huge unsigned number and fails this one test too. Without a
  // file, got stays 0 below and the audio reads as zeros with a result of -1.
  velByteSource* file = std::size_t(m_track.File) < m_disc->Files.size()
                            ? m_disc->Files[std::size_t(m_track.File)].Source.get()
                            : nullptr;
  bool failed = false;
  const std::int64_t stored = StoredFrames(m_track);
  while (pos < end) {
    const std::int64_t audio = pos - std::int64_t(kHeaderBytes);
    const std::int64_t frame = audio / cd::kRawBytes;
    // Frames touched by the rest of the read, at most 64 a round. The -1 finds the frame of the
    // last byte wanted: 2353 bytes from the start of frame 0 touch frames 0 and 1, so this gives
    // 2.
    const std::int64_t frames =
        std::min<std::int64_t>(64, (end - std::int64_t(kHeaderBytes) - 1) / cd::kRawBytes - frame + 1);
    const std::int64_t have = std::clamp<std::int64_t>(stored - frame, 0, frames);
    std::int64_t got = 0;
    if (have > 0 && file) {
      m_raw.resize(std::size_t(frames) * cd::kRawBytes);
      std::fill(m_raw.begin(), m_raw.end(), 0);
      // Frames stored back to back are fetched in one read, and the division drops a partial last
      // frame. With another stride there are bytes between them to skip, so each frame is read by
      // itself up to the first that comes short.
      if (m_track.Stride == cd::kRawBytes) {
        got = file->ReadAt(m_track.Offset + frame * cd::kRawBytes, m_raw.data(), std::size_t(have) * cd::kRawBytes);
        if (got >= 0) got /= cd::kRawBytes;
      } else {
        for (std::int64_t k = 0; k < have; ++k) {
          const std::int64_t r = file->ReadAt(m_track.Offset + (frame + k) * m_track.Stride,
                                              m_raw.data() + k * cd::kRawBytes, cd::kRawBytes);
          if (r != cd::kRawBytes) break;
          ++got;
        }
      }
      if (got < 0) got = 0;
      // Samples are 16 bits wide, so swapping each pair of bytes gives the little-endian order a
      // WAVE file needs. Only the frames that were read are touched.
      if (m_track.BigEndianAudio)
        for (std::size_t i = 0; i + 1 < std::size_t(got) * cd::kRawBytes; i += 2) std::swap(m_raw[i], m_raw[i + 1]);
    }
    if (got < frames) failed = true;
    // The first frame may be entered midway: audio byte 5000 lies in frame 2, which starts at
    // 4704, so from is 296. If only that frame could be read, valid is at most 2056, and the rest
    // of the span keeps its zeros.
    const std::int64_t from = audio - frame * cd::kRawBytes;
    const std::int64_t n = std::min<std::int64_t>(end - pos, frames * cd::kRawBytes - from);
    const std::int64_t valid = std::clamp<std::int64_t>(got * cd::kRawBytes - from, 0, n);
    if (valid > 0) std::memcpy(out + (pos - offset), m_raw.data() + from, std::size_t(valid));
    pos += n;
  }
  return failed ? -1 : end - offset;
}

// Asks the file beneath first, for the stored frames of the span only. If it has no reason to give
// and the span reaches past the stored frames, the message names the track's first missing frame.
std::string velCdWaveSource::UnreadableReason(std::int64_t offset, std::int64_t size) const {
  if (size <= 0) return {};
  const std::int64_t stored = StoredFrames(m_track);
  const std::int64_t firstFrame = std::max<std::int64_t>(0, offset - std::int64_t(kHeaderBytes)) / cd::kRawBytes;
  const std::int64_t lastFrame = (offset + size - std::int64_t(kHeaderBytes) - 1) / cd::kRawBytes;
  const bool hasFile = std::size_t(m_track.File) < m_disc->Files.size();
  if (hasFile && firstFrame < stored) {
    // What the file beneath cannot read (a CHD hunk), for the frames asked about.
    const std::int64_t frames = std::min(lastFrame + 1, stored) - firstFrame;
    const std::string below = m_disc->Files[std::size_t(m_track.File)].Source->UnreadableReason(
        m_track.Offset + firstFrame * m_track.Stride, frames * m_track.Stride);
    if (!below.empty()) return "track " + std::to_string(m_track.Number) + ": " + below;
  }
  if (lastFrame < stored) return {};
  const std::string name = hasFile ? m_disc->Files[std::size_t(m_track.File)].Name : std::string("its file");
  return "sector " + std::to_string(m_track.Start + stored) + " of track " + std::to_string(m_track.Number) +
         " lies past the end of \"" + name + "\"";
}

// The data source is made without absolute, so byte 0 is the first sector of this track, as a file
// of its own needs. Both classes copy the track.
std::shared_ptr<velByteSource> OpenTrackFile(std::shared_ptr<const velCdDisc> disc, const CdTrack& track) {
  if (IsAudioMode(track.Mode)) return std::make_shared<velCdWaveSource>(std::move(disc), track);
  return std::make_shared<velCdDataSource>(std::move(disc), &track);
}

// Takes a disc address, not a sector of this track. Audio tracks and gaps between tracks give
// null. The result belongs to m_earlier.
velCdDataSource* velCdDataSource::EarlierTrack(std::int64_t lba) const {
  for (const auto& part : m_earlier)
    if (lba >= part->Track().Start && lba < part->Track().Start + part->Track().Length) return part.get();
  return nullptr;
}

std::uint8_t velCdDataSource::ReaderKind() const { return m_hasTrack ? FileSystemCd : FileSystemCdTracks; }

// Null when the presented bytes already start at the track. Otherwise a new source with its own
// cache, sharing the disc.
std::shared_ptr<velByteSource> velCdDataSource::PlainImage() const {
  if (m_base == 0) return nullptr;
  return std::make_shared<velCdDataSource>(m_disc, m_hasTrack ? &m_track : nullptr, false);
}

std::string velCdDataSource::ReaderFormat() const { return m_hasTrack ? "Generic ISO image" : "Audio CD"; }

TFacts velCdDataSource::Facts() const { return DiscFacts(*m_disc); }

// The ranges are in presented bytes, hence m_base: with a base of 150, sector 2 begins at 311296.
// The missing tail is known from the track alone, while the single sectors depend on what has been
// read before the call and come in the order they were found.
std::vector<ContainerRange> velCdDataSource::UnreadableRanges() {
  std::vector<ContainerRange> ranges;
  for (std::int64_t sector : m_failed)
    ranges.push_back({(m_base + sector) * std::int64_t(cd::kUserBytes), std::int64_t(cd::kUserBytes)});
  const std::int64_t stored = StoredFrames(m_track);
  if (stored < m_track.Length)
    ranges.push_back(
        {(m_base + stored) * std::int64_t(cd::kUserBytes), (m_track.Length - stored) * std::int64_t(cd::kUserBytes)});
  return ranges;
}

std::vector<std::string> velCdDataSource::Problems() const {
  std::vector<std::string> problems;
  for (const CdTrack& t : m_disc->Tracks)
    if (t.StoredFrames < t.Length)
      problems.push_back("track " + std::to_string(t.Number) + " lacks " + std::to_string(t.Length - t.StoredFrames) +
                         " of its " + std::to_string(t.Length) + " sectors: \"" +
                         m_disc->Files[std::size_t(t.File)].Name + "\" ends before them");
  return problems;
}

// Facts without a label are dropped, so of each track's group the summary line "Track 01" is kept
// and its separate fields are not.
InfoRows DiscRows(const velCdDisc& disc) {
  InfoRows rows;
  for (const TFact& f : DiscFacts(disc))
    if (!f.Label.empty()) rows.push_back({f.Label + ":", f.Value});
  return rows;
}

// Gives each track twice: as one labelled line of text, and as keyed fields with an empty label.
// DiscRows relies on those empty labels to tell them apart.
TFacts DiscFacts(const velCdDisc& disc) {
  TFacts facts = {TextFact("Disc format", "disc_format", disc.Format),
                  IntegerFact("Sessions", "sessions", disc.SessionCount()), ListFact("tracks")};
  for (const CdTrack& t : disc.Tracks) {
    char label[16];
    std::snprintf(label, sizeof label, "Track %02d", t.Number);
    const std::string file = std::size_t(t.File) < disc.Files.size() ? disc.Files[std::size_t(t.File)].Name : "";
    std::string text = std::string(CdTrackModeName(t.Mode)) + ", session " + std::to_string(t.Session) + ", at " +
                       std::to_string(t.Start) + ", " + std::to_string(t.Length) + " sectors (" + cd::Msf(t.Length) +
                       ")";
    if (t.Pregap > 0) text += ", pregap " + std::to_string(t.Pregap);
    if (!file.empty()) text += ", in \"" + file + "\"";
    facts.push_back(GroupFact({}));
    facts.push_back(TextFact(label, {}, text));
    facts.push_back(IntegerFact({}, "number", t.Number));
    facts.push_back(IntegerFact({}, "session", t.Session));
    facts.push_back(TextFact({}, "mode", CdTrackModeName(t.Mode)));
    facts.push_back(IntegerFact({}, "start", t.Start));
    facts.push_back(IntegerFact({}, "length", t.Length));
    facts.push_back(IntegerFact({}, "pregap", t.Pregap));
    facts.push_back(TextFact({}, "file", file));
    facts.push_back(GroupEndFact());
  }
  facts.push_back(ListEndFact());
  return facts;
}

// The result is owned through the source, so it must not be kept after the last holder of the disc
// is gone. A null source gives null.
const velCdDisc* DiscOf(const velByteSource* source) {
  const auto* data = dynamic_cast<const velCdDataSource*>(source);
  return data ? &data->Disc() : nullptr;
}

}  // namespace vel
