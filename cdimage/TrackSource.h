#pragma once
// A track of a disc as bytes: a data track's 2048-byte user data (what the file
// system readers open) or an audio track as a RIFF WAVE file.
#include <memory>

#include "cdimage/Disc.h"
#include "image/ByteSource.h"
#include "image/Containers.h"
#include "image/ImageProperties.h"

namespace vel {

// The user data of a data track, 2048 bytes a sector, the EDC of each sector
// checked where it is stored: a sector that fails it, lacks its sync or lies past
// the end of its file cannot be read (ReadAt -1 with the reason). With absolute,
// byte n is that of the disc's address n / 2048, as a drive reads the disc (a
// volume in a later track or session records its places so); the sectors before
// the track then cannot be read. Without, byte 0 is the track's first.
class velCdDataSource : public velContainerDisk {
public:
  // track: one of disc's, or null for a disc without a data track (no bytes at all).
  velCdDataSource(std::shared_ptr<const velCdDisc> disc, const CdTrack* track, bool absolute = false);
  // Where the track's first sector lies in the presented bytes, in sectors.
  std::int64_t FirstSector() const { return m_base; }
  std::int64_t Size() const override;
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override;
  int Fd() const override;
  // The set's format ("cue sheet"), its sessions and tracks.
  std::string Format() const override { return m_disc->Format; }
  TFacts Facts() const override;
  std::vector<std::string> Problems() const override;
  // The sectors past the end of the track's file, and those whose reads failed so far.
  std::vector<ContainerRange> UnreadableRanges() override;
  // A volume the detection cannot find by its place: the CD reader; no data
  // track: the tracks alone.
  std::uint8_t ReaderKind() const override;
  std::string ReaderFormat() const override;
  // The data track from its own first sector: what an ISO image of it holds.
  std::shared_ptr<velByteSource> PlainImage() const override;
  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override;
  const velCdDisc& Disc() const { return *m_disc; }
  const std::shared_ptr<const velCdDisc>& SharedDisc() const { return m_disc; }
  const CdTrack& Track() const { return m_track; }

private:
  // Decodes sectors [first, first + count) of the track into m_chunk.
  void LoadChunk(std::int64_t first) const;
  std::string SectorProblem(std::int64_t index, int check) const;

  std::shared_ptr<const velCdDisc> m_disc;
  CdTrack m_track;  // with no data track: one of no frames
  bool m_hasTrack = false;
  std::int64_t m_base = 0;  // sectors before the track's first in the presented bytes
  // With absolute: the data tracks before this one (an earlier session's, whose
  // files a later session's volume may still list), each read from its own start.
  std::vector<std::shared_ptr<velCdDataSource>> m_earlier;
  // The earlier track holding disc address lba, or null.
  velCdDataSource* EarlierTrack(std::int64_t lba) const;
  velByteSource* m_file = nullptr;
  // The last run of decoded sectors: their user data and each one's check.
  mutable std::int64_t m_chunkFirst = -1;
  mutable std::vector<std::uint8_t> m_chunk;
  mutable std::vector<int> m_checks;
  mutable std::vector<std::uint8_t> m_raw;
  // Sectors (of the track) found unreadable by reads, a bounded number of them.
  mutable std::vector<std::int64_t> m_failed;
};

// An audio track as a WAVE file: 44.1 kHz, 16-bit, stereo, little-endian samples
// from INDEX 01 to the end of the track.
class velCdWaveSource : public velByteSource {
public:
  velCdWaveSource(std::shared_ptr<const velCdDisc> disc, const CdTrack& track);
  std::int64_t Size() const override;
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override;
  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override;

  static constexpr std::size_t kHeaderBytes = 44;

private:
  std::shared_ptr<const velCdDisc> m_disc;
  CdTrack m_track;
  std::uint8_t m_header[kHeaderBytes]{};
  std::vector<std::uint8_t> m_raw;
};

// The bytes a track shows as a file: its user data or its WAVE file.
std::shared_ptr<velByteSource> OpenTrackFile(std::shared_ptr<const velCdDisc> disc, const CdTrack& track);
// The disc a source presents a data track of, or null for any other source.
const velCdDisc* DiscOf(const velByteSource* source);
// Sessions and tracks as info and the properties window list them.
TFacts DiscFacts(const velCdDisc& disc);
// The same as rows of a properties section: "Disc format", "Sessions", "Track 01"...
InfoRows DiscRows(const velCdDisc& disc);

}  // namespace vel
