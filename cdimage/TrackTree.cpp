#include "cdimage/TrackTree.h"

#include <cstdio>
#include <vector>

#include "cdimage/CdSector.h"
#include "cdimage/TrackSource.h"
#include "common/Text.h"

namespace vel {

std::string TrackFileName(const CdTrack& track) {
  char name[32];
  std::snprintf(name, sizeof name, "Track %02d.%s", track.Number, IsAudioMode(track.Mode) ? "wav" : "iso");
  return name;
}

void velTrackTree::Fill(std::shared_ptr<const velCdDisc> disc, velDiskImageFile& root) {
  m_disc = std::move(disc);
  root.Clear();
  root.Attributes |= AttrFolder;
  for (std::size_t i = 0; i < m_disc->Tracks.size(); ++i) {
    const CdTrack& t = m_disc->Tracks[i];
    auto entry = std::make_unique<velDiskImageFile>();
    entry->Name = Utf8ToUtf16(TrackFileName(t));
    entry->Size = OpenTrackFile(m_disc, t)->Size();
    entry->FirstBlock = std::int64_t(i);  // the track's place in the disc's list
    entry->Damaged = false;
    root.AddChild(entry);
  }
}

const CdTrack* velTrackTree::TrackOf(const velDiskImageFile& entry) const {
  if (!m_disc || entry.IsFolder() || entry.FirstBlock < 0 || std::size_t(entry.FirstBlock) >= m_disc->Tracks.size())
    return nullptr;
  return &m_disc->Tracks[std::size_t(entry.FirstBlock)];
}

bool velTrackTree::IsCut(const velDiskImageFile& entry) const {
  const CdTrack* t = TrackOf(entry);
  return t && t->StoredFrames < t->Length;
}

bool velTrackTree::Extract(velDiskImage& image, const velDiskImageFile& entry, velOutputStream& stream) {
  const CdTrack* t = TrackOf(entry);
  const std::string path = Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr));
  if (!t) return false;
  auto source = OpenTrackFile(m_disc, *t);
  constexpr std::size_t kRun = 64 * cd::kRawBytes;  // whole frames of WAVE data, about 150 KB
  std::vector<std::uint8_t> buffer(kRun);
  bool ok = true;
  const std::int64_t size = source->Size();
  for (std::int64_t done = 0; done < size;) {
    const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(kRun), size - done));
    if (source->ReadAt(done, buffer.data(), want) < 0) ok = false;  // the unreadable part stays zero
    if (!stream.Write(buffer.data(), want)) return false;
    done += std::int64_t(want);
    if (image.RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(want))) return false;
  }
  return ok;
}

velDiskImageTracks::velDiskImageTracks(std::shared_ptr<const velCdDisc> disc) : m_disc(std::move(disc)) {}

void velDiskImageTracks::Open(const std::string& fileName) {
  velDiskImage::Open(fileName);
  if (!IsOpen) return;
  MediaKind = DriveCdRom;
  SectorSize = cd::kRawBytes;
  SectorStride = cd::kRawBytes;
  SectorCount = m_disc->Tracks.empty() ? 0 : m_disc->Tracks.back().Start + m_disc->Tracks.back().Length;
  FileSystemName = GetFileSystemName();
  LoadTree();
}

void velDiskImageTracks::LoadRoot() { m_tree.Fill(m_disc, *Root); }

bool velDiskImageTracks::CheckEntry(velDiskImageFile& entry) {
  if (m_tree.IsCut(entry)) entry.DamageFlags |= DamageEndBeyondImage;
  return entry.DamageFlags != 0;
}

bool velDiskImageTracks::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  const bool ok = m_tree.Extract(*this, entry, stream);
  if (!ok)
    RaiseExtractNotify(ExtractNotifyKind::BytesSkipped,
                       Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr)), std::uint32_t(entry.Size));
  return ok;
}

std::vector<NameView> velDiskImageTracks::NameViews() const {
  return {{kTracksViewId, kTracksViewCaption, true, false}};
}

}  // namespace vel
