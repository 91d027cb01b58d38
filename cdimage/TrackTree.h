#pragma once
// The "tracks" name view: every track of a disc as one file of the root folder,
// "Track 01.iso" for a data track (its 2048-byte user data) and "Track 02.wav"
// for an audio track. A reader whose image came from a disc set offers it beside
// its own views and hands these entries to it; a disc without a data track opens
// in velDiskImageTracks, which has this view alone.
#include <memory>
#include <string>

#include "cdimage/Disc.h"
#include "image/vel_DiskImage.h"

namespace vel {

constexpr const char* kTracksViewId = "tracks";
constexpr const char* kTracksViewCaption = "&Tracks";

class velTrackTree {
public:
  // The tree of disc's tracks in root (emptied first).
  void Fill(std::shared_ptr<const velCdDisc> disc, velDiskImageFile& root);
  bool HasDisc() const { return m_disc != nullptr; }
  const velCdDisc* Disc() const { return m_disc.get(); }
  // Copies a track entry's bytes to the stream, reporting to image's extraction
  // events; false when part of it cannot be read (written as zeros, the entry
  // marked with the reason).
  bool Extract(velDiskImage& image, velDiskImageFile& entry, velOutputStream& stream);
  // Whether the entry's track reaches past the end of its file.
  bool IsCut(const velDiskImageFile& entry) const;
  void Clear() { m_disc.reset(); }

private:
  const CdTrack* TrackOf(const velDiskImageFile& entry) const;
  std::shared_ptr<const velCdDisc> m_disc;
};

// "Track 01.iso" or "Track 02.wav".
std::string TrackFileName(const CdTrack& track);

// A disc with no data track: its tracks, and nothing else. It reads the disc its
// source presents (a velCdDataSource with no track).
class velDiskImageTracks : public velDiskImage {
public:
  void Open(const std::string& fileName) override;
  void Clear() override;
  void LoadRoot() override;
  bool CheckEntry(velDiskImageFile& entry) override;
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override;
  std::string GetFileSystemName() override { return IsOpen ? "Audio CD" : ""; }
  bool HoldsFileSystem() const override { return IsOpen; }
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override { return IsOpen ? kTracksViewId : ""; }
  bool SelectNameView(std::string_view id) override { return IsOpen && id == kTracksViewId; }

private:
  velTrackTree m_tree;
};

// Lets the detection open CD image sets (cue sheets, CloneCD, CHD, raw images of
// 2448-byte sectors) and hand a disc without a data track to velDiskImageTracks.
void RegisterCdImageSets();

}  // namespace vel
