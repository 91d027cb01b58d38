/*
 * Shows a disc's tracks as files in a root folder and copies them out. Fill makes one entry per
 * track and stores the track's index in it; TrackOf uses that index to get back to the track for
 * checks and extraction, so entries are of use only with the disc they were filled from. The bytes
 * and sizes come from OpenTrackFile. velDiskImageTracks wraps this tree as a reader for discs
 * without a data track, and RegisterCdImageSets connects both the opening of sets and that reader
 * to the detection.
 */
#include "cdimage/TrackTree.h"

#include <cstdio>
#include <vector>

#include "cdimage/CdSector.h"
#include "cdimage/DiscSet.h"
#include "cdimage/TrackSource.h"
#include "common/DateTime.h"
#include "common/Text.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {

std::string TrackFileName(const CdTrack& track) {
  char name[32];
  std::snprintf(name, sizeof name, "Track %02d.%s", track.Number, IsAudioMode(track.Mode) ? "wav" : "iso");
  return name;
}

// Empties root before adding, so a second call rebuilds the list instead of doubling it.
void velTrackTree::Fill(std::shared_ptr<const velCdDisc> disc, velDiskImageFile& root) {
  m_disc = std::move(disc);
  root.Clear();
  root.Attributes |= AttrFolder;
  for (std::size_t i = 0; i < m_disc->Tracks.size(); ++i) {
    const CdTrack& t = m_disc->Tracks[i];
    auto entry = std::make_unique<velDiskImageFile>();
    entry->Name = Utf8ToUtf16(TrackFileName(t));
    // The source is opened just to ask its size, so the entry shows exactly what Extract will
    // write: 100 audio sectors give 235244 bytes including the WAVE header, 100 data sectors
    // 204800.
    entry->Size = OpenTrackFile(m_disc, t)->Size();
    entry->FirstBlock = std::int64_t(i);  // the track's place in the disc's list
    entry->SetDates(DefaultEntryDate(), DefaultEntryDate(), DefaultEntryDate());  // a track records no date
    entry->Damaged = false;
    root.AddChild(entry);
  }
}

// Null for folders, for an index outside the list and after Clear, when there is no disc. The
// pointer stays valid only as long as m_disc is held.
const CdTrack* velTrackTree::TrackOf(const velDiskImageFile& entry) const {
  if (!m_disc || entry.IsFolder() || entry.FirstBlock < 0 || std::size_t(entry.FirstBlock) >= m_disc->Tracks.size())
    return nullptr;
  return &m_disc->Tracks[std::size_t(entry.FirstBlock)];
}

bool velTrackTree::IsCut(const velDiskImageFile& entry) const {
  const CdTrack* t = TrackOf(entry);
  return t && t->StoredFrames < t->Length;
}

// Returns false for three reasons: unreadable data, a failed write, or a notification that asked
// to stop. Only the first marks the entry as damaged, and only after the whole track was written.
bool velTrackTree::Extract(velDiskImage& image, velDiskImageFile& entry, velOutputStream& stream) {
  const CdTrack* t = TrackOf(entry);
  const std::string path = Utf16ToUtf8(velDiskImageFile::RelativeName(entry.Parent, nullptr));
  if (!t) return false;
  auto source = OpenTrackFile(m_disc, *t);
  // For a data track this is 73.5 sectors, so runs may end inside one; the source's ReadAt copes
  // with that and finds the split sector in its cached chunk unless a new one begins there.
  constexpr std::size_t kRun = 64 * cd::kRawBytes;  // whole frames of WAVE data, about 150 KB
  std::vector<std::uint8_t> buffer(kRun);
  bool ok = true;
  const std::int64_t size = source->Size();
  for (std::int64_t done = 0; done < size;) {
    const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(kRun), size - done));
    // A failed run is still written in full, which keeps all later bytes at their right offsets in
    // the output.
    if (source->ReadAt(done, buffer.data(), want) < 0) ok = false;  // the unreadable part stays zero
    if (!stream.Write(buffer.data(), want)) return false;
    done += std::int64_t(want);
    if (image.RaiseExtractNotify(ExtractNotifyKind::BytesWritten, path, std::uint32_t(want))) return false;
  }
  if (!ok) {
    // Asked once after the loop for the whole track, so the entry carries the first reason found,
    // not one for each bad run.
    const std::string why = source->UnreadableReason(0, size);
    image.MarkDamaged(entry, DamageContainerSectors,
                      why.empty() ? "part of the track cannot be read" : "its data cannot be read: " + why);
  }
  return ok;
}

// The base class opens the source first; one that is not a velCdDataSource is turned down by
// clearing IsOpen.
void velDiskImageTracks::Open(const std::string& fileName) {
  velDiskImage::Open(fileName);
  const auto* source = dynamic_cast<const velCdDataSource*>(Source());
  if (!IsOpen || !source) {
    IsOpen = false;
    return;
  }
  m_tree.Fill(source->SharedDisc(), *Root);
  const velCdDisc& disc = source->Disc();
  MediaKind = DriveCdRom;
  SectorSize = cd::kRawBytes;
  SectorStride = cd::kRawBytes;
  // The end of the last track in the list: one starting at 20000 with 5000 sectors gives 25000.
  SectorCount = disc.Tracks.empty() ? 0 : disc.Tracks.back().Start + disc.Tracks.back().Length;
  // Has to come while IsOpen is set, since GetFileSystemName returns an empty name otherwise.
  FileSystemName = GetFileSystemName();
  LoadTree();
}

void velDiskImageTracks::Clear() {
  velDiskImage::Clear();
  m_tree.Clear();
}

void velDiskImageTracks::LoadRoot() {
  if (const auto* source = dynamic_cast<const velCdDataSource*>(Source())) m_tree.Fill(source->SharedDisc(), *Root);
}

// Compares lengths only and reads no data, so a sector with a bad checksum does not show up here.
// Flags set earlier count towards the result as well.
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
  if (!IsOpen) return {};
  return {{kTracksViewId, kTracksViewCaption, true, false}};
}

void RegisterCdImageSets() {
  RegisterContainer("CD image set", [](const std::shared_ptr<velByteSource>& outer, const std::string& fileName) {
    // A set is a file of its own with its files beside it, never the disk of
    // another container (which the set's own disk would be offered as again).
    if (dynamic_cast<const velContainerDisk*>(outer.get())) return ContainerOpen::NotMine();
    std::optional<CdOpenResult> set = OpenDiscSet(fileName, outer);
    // No result means the file is not a set and others may try it; a result without a disc is a
    // set that could not be opened, and is refused with its error.
    if (!set) return ContainerOpen::NotMine();
    if (!set->Disc) return ContainerOpen::Refused(fileName + ": " + set->Error);
    // Absolute addressing is chosen because a volume in a later session records disc addresses. If
    // DataTrack gives null, ReaderKind returns FileSystemCdTracks, which leads to the reader
    // registered below.
    return ContainerOpen::Opened(std::make_shared<velCdDataSource>(set->Disc, set->Disc->DataTrack(), true));
  });
  RegisterReader(FileSystemCdTracks,
                 [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageTracks>()); });
}

}  // namespace vel
