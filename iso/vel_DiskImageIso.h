#pragma once
// CD images: ISO 9660 volumes with Joliet, Rock Ridge and El Torito, in plain
// (2048-byte) and raw (e.g. 2352-byte) sector layouts.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cdimage/TrackSource.h"
#include "cdimage/TrackTree.h"
#include "common/ByteReader.h"
#include "image/vel_DiskImage.h"
#include "iso/IsoLayout.h"
#include "iso/IsoSystemUse.h"
#include "iso/Zisofs.h"

namespace vel {

// Joliet text: units UCS-2 code units from bytes (2 × units bytes), big-endian
// as recorded (directory identifiers) or little-endian (the descriptor's text
// fields, which the scan turns).
std::u16string JolietUnits(const std::uint8_t* bytes, std::size_t units, bool bigEndian);
// A Joliet descriptor text field up to its first zero unit.
std::u16string JolietField(const IsoDescriptor& d, std::size_t offset, std::size_t units);

// What the boot catalog's validation entry and initial entry hold.
struct tqElToritoInfo {
  std::uint8_t Platform = 0;
  std::string Developer;        // 24 bytes as stored (empty when the catalog is invalid)
  std::int32_t EntryState = 0;  // 1 initial entry read, -1 a section header in its place, 0 neither
  std::uint8_t MediaType = 0;
  std::uint32_t LoadSegment = 0;
  std::uint8_t SystemType = 0;
  std::uint16_t BootSectorCount = 0;
};

// Parses a 32-byte validation entry followed by the initial entry (as many bytes
// as were read, up to 64). False when the validation entry fails its test.
bool ParseBootCatalog(const std::uint8_t* catalog, std::size_t size, tqElToritoInfo& info);

// The part of the image that the problems of the ISO 9660 volume belong to.
inline constexpr const char* kIsoPart = "ISO 9660";

class velDiskImageIso : public velDiskImage {
public:
  // ViewTracks: the tracks of the disc set the image came from, each as a file.
  enum ViewKind : std::int32_t { ViewNone = -1, ViewIso9660 = 1, ViewJoliet = 2, ViewRockRidge = 3, ViewTracks = 5 };

  velDiskImageIso();
  ~velDiskImageIso() override;

  std::int32_t DescriptorCount = 0;
  bool HasPrimary = false;
  IsoDescriptor Primary{};
  bool HasJoliet = false;
  IsoDescriptor Joliet{};  // text fields turned to little-endian UTF-16 after the scan
  bool HasRockRidge = false;
  std::unique_ptr<velDiskImageFile> JolietRoot, IsoRoot, RockRidgeRoot, TracksRoot;
  bool BootCatalogValid = false;
  bool HasBootRecord = false;
  IsoDescriptor BootRecord{};
  tqElToritoInfo ElTorito;
  std::int32_t View = ViewNone;
  // The sector the volume's session begins at: its descriptors lie from 16 sectors
  // on. 0 but for a volume in a later track or session of a disc set.
  std::int64_t SessionStart = 0;

  velDiskImageFile* GetRoot() override;
  void Clear() override;
  bool CheckEntry(velDiskImageFile& entry) override;
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override;
  bool IsBlockReadable(std::int64_t block) override;
  void LoadFolder(velDiskImageFile& folder) override;
  void LoadRoot() override;
  void Open(const std::string& fileName) override;
  std::string GetFileSystemName() override;
  std::int64_t BlockOffset(std::int64_t block) override;
  bool HoldsFileSystem() const override;
  std::string ProbeFileSystemAt(std::int64_t offset) override;

  // "iso9660", "joliet" and "rockridge", the trees of View 1, 2 and 3, and
  // "tracks" (View 5; 4 is the UDF reader's) for an image read from a disc set.
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override;
  bool SelectNameView(std::string_view id) override;

  // Makes view 1, 2 or 3 current and loads its tree the first time. False when the
  // image has no such view.
  bool SelectView(std::int32_t view);

  // One extent of a file's data: its first logical block and its length in bytes.
  struct Extent {
    std::int64_t Block;
    std::uint64_t Length;
  };
  // Every extent of an entry, in order: one for most files, several for a file
  // recorded in several extents. single holds the one extent where the entry's
  // own fields give it, so no list is made for every entry.
  std::span<const Extent> ExtentsOf(const velDiskImageFile& entry, Extent& single) const;

  // What loading the current view's tree read of directories: blocks parsed (each
  // at most once per view) and the largest single read, in bytes.
  struct DirectoryStats {
    std::int64_t DirectoryBlocksParsed = 0;
    std::uint64_t LargestDirectoryRead = 0;
  };
  DirectoryStats Stats;

  // Whether the entry's data is stored zisofs-compressed (Rock Ridge view only).
  bool IsZisofs(const velDiskImageFile& entry) const { return m_zisofs.Contains(entry); }
  // Files of the current view stored zisofs-compressed (none in a view of another
  // file system, such as the UDF side of a bridge disc).
  std::size_t ZisofsFileCount() const {
    return View > 0 && View <= ViewRockRidge ? m_zisofsCount[std::size_t(View)] : 0;
  }
  std::string_view CompressionOf(const velDiskImageFile& entry) const override {
    return IsZisofs(entry) ? "zisofs" : "";
  }

  // The system area, descriptors, path tables and boot data, then the folders of
  // every name tree and the files of the current one.
  bool ListAreas(const AreaSink& add) override;
  std::uint32_t StoredSectorBytes() const override { return kIsoSectorBytes; }
  // The "iso" group of info: the views, the primary and Joliet descriptors, El
  // Torito (IsoProperties.cpp). Counting zisofs files loads the Rock Ridge tree.
  TFacts Facts() const override;

protected:
  // The three name trees and the tracks.
  void ClearOtherTrees() override;
  // The system area, descriptors, path tables and boot data (IsoAreas.cpp).
  void ListVolumeAreas(const AreaSink& add);

private:
  enum class ReadMode { Probe, Iso9660, Joliet, RockRidge, ZisofsScan };

  // The disc set the image is read from, or null for a plain image.
  const velCdDisc* SourceDisc() const { return DiscOf(Source()); }
  bool SelectTracksView();
  velTrackTree m_tracks;

  // Volume descriptors and the boot catalog (vel_DiskImageIsoVolume.cpp).
  void ScanDescriptors();
  void ReadBootCatalog();
  void SwapJolietText();
  void ProbeRockRidge();

  // Areas of the trees (IsoAreas.cpp).
  // Folders not in folders yet (first blocks), and with withFiles the files.
  void ListTreeAreas(const velDiskImageFile& root, bool withFiles, std::set<std::int64_t>& folders,
                     const AreaSink& add);
  void ListZisofsAreas(const velDiskImageFile& entry, const AreaSink& add);

  // Directory records (vel_DiskImageIsoTree.cpp), read in steps: the next checked
  // record, its System Use entries, a later extent of the file before it, or a new entry.
  struct FolderRecord;
  struct FolderWalk;
  void ReadFolder(velDiskImageFile& folder, ReadMode mode);
  std::uint64_t FolderBlockCount(velDiskImageFile& folder, ReadMode mode);
  std::optional<FolderRecord> NextRecord(velDiskImageFile& folder, ByteView block, std::int64_t blockNumber,
                                         std::size_t& pos);
  bool UsesSystemUse(ReadMode mode) const;
  SystemUseInfo ProbeSystemUse(FolderWalk& walk, const FolderRecord& r, bool firstOfFolder);
  void TakeProbe(FolderWalk& walk, const SystemUseInfo& su);
  bool FileRecord(FolderWalk& walk, const FolderRecord& r, const SystemUseInfo& su);
  bool MergeExtent(FolderWalk& walk, const FolderRecord& r);
  std::unique_ptr<velDiskImageFile> MakeEntry(const FolderRecord& r, const SystemUseInfo& su, ReadMode mode);
  std::u16string RecordName(const FolderRecord& r, const SystemUseInfo& su, ReadMode mode) const;
  void NoteZisofs(velDiskImageFile& entry, const FolderRecord& r, const SystemUseInfo& su, ReadMode mode);
  void MarkZisofsUnusable(velDiskImageFile& entry, std::string_view why);
  bool IsZisofsUnusable(const velDiskImageFile& entry) const { return MarkedDamage(entry) & DamageCompressed; }
  void ScanFolderRecord(FolderWalk& walk, const FolderRecord& r, const SystemUseInfo& su);
  void ScanZisofsExtents();
  ReadMode CurrentMode() const;
  void RemoveRelocationFolder(velDiskImageFile& root);
  std::int64_t ViewRootExtent(std::uint64_t* length) const;
  bool IsParsedBlock(std::int64_t block) const;
  // Reads up to count directory blocks from block into out, stopping before a block
  // parsed already or not wholly in the file (the folder is then damaged). Returns
  // the blocks read, now marked parsed.
  std::uint64_t NextFolderRun(velDiskImageFile& folder, std::int64_t block, std::uint64_t count, std::uint8_t* out);

  // zisofs files (vel_DiskImageIsoTree.cpp): the stored bytes of an extent, and
  // copying the inflated data out.
  StoredReader StoredReaderOf(Extent stored);
  bool ExtractZisofs(velDiskImageFile& entry, Extent stored, velOutputStream& stream, const std::string& path);
  bool CopyExtent(Extent e, velOutputStream& stream, const std::string& path);

  // Geometry: a position in user-data bytes of the volume becomes a file offset.
  std::uint32_t BlockBytes() const;
  std::int64_t VolumeToFile(std::int64_t volumeOffset) const;
  // Reads count whole blocks from first into out (count × BlockBytes bytes, zero
  // where nothing was read). Returns the number of bytes read from the start of
  // the run before the first block that is not wholly inside the file. A container
  // that cannot read part of a run (a CD set's sector failing its EDC) sets
  // *unreadable and gives the run with zeros there, counted as read.
  std::uint64_t ReadRun(std::uint8_t* out, std::int64_t first, std::uint64_t count, bool* unreadable = nullptr);

  std::int32_t m_suspSkip = 0;  // bytes skipped at the start of every System Use area (SP)
  std::uint32_t m_blockBytes = 2048;
  // Entries whose data lies in several extents: every extent, in order.
  EntryData<std::vector<Extent>> m_moreExtents{*this};
  // Files stored zisofs-compressed: their stored extent (Size holds the inflated size).
  // One whose header or block table cannot be used (or whose size is past any the
  // image could hold) is marked DamageCompressed and reads as nothing.
  EntryData<Extent> m_zisofs{*this};
  std::array<std::size_t, 4> m_zisofsCount{};  // by view
  // Extents the Rock Ridge records mark as zisofs: stored length and inflated size.
  struct ZisofsExtent {
    std::uint64_t Stored;
    std::uint64_t Size;
  };
  std::unordered_map<std::int64_t, ZisofsExtent> m_zisofsExtents;
  bool m_zisofsScanned = false;
  std::vector<Extent>* m_scanPending = nullptr;  // the folder list of a running scan
  // View roots whose first block could not be read.
  EntryData<bool> m_unreadableRoots{*this};
  // Directory blocks already parsed into the current view's tree.
  std::vector<bool> m_parsedBlocks;
  int m_depth = 0;        // folders between the root and the one being loaded
  int m_relocations = 0;  // relocated folders passed over in the current Rock Ridge load
};

// "ISO-9660" when a primary volume descriptor lies at sector 16 counted from
// offset (2048-byte sectors), else "".
std::string ProbeIso(const ImageBytesReader& read, std::int64_t offset);

// Makes the CD reader the one the detection hands CD images to, and its volume
// descriptor test one of the content probes.
void RegisterIsoReader();

}  // namespace vel
