#pragma once
// NTFS volumes, read only: the boot sector (or its backup), the MFT found from its
// own record and read in large sequential pieces, folders from their $I30 index
// (from the MFT's parent references where an index is damaged), Win32 and DOS
// names as two views, named streams as "name:stream" entries, reparse points,
// sparse, compressed and partly initialised data.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/PartitionTable.h"
#include "image/vel_DiskImage.h"
#include "ntfs/NtfsFormat.h"

namespace vel {

// What the MFT scan keeps of one base record: enough to list the file.
struct NtfsRecordInfo {
  struct Name {
    std::u16string Text;
    std::uint64_t Parent = 0;  // file reference
    std::uint8_t Namespace = 0;
  };
  struct Stream {
    std::u16string Name;  // empty: the file's unnamed data
    std::uint64_t Size = 0;
    std::uint16_t Flags = 0;  // the attribute's: compressed, encrypted, sparse
  };
  bool InUse = false;
  bool Directory = false;
  bool Extension = false;  // an extension record of another file (Base)
  std::uint16_t Sequence = 0;
  std::uint64_t Base = 0;
  std::uint32_t FileAttributes = 0;
  std::uint64_t Created = 0, Modified = 0, Accessed = 0, MftChanged = 0;
  std::uint32_t ReparseTag = 0;
  std::string LinkTarget;  // of a symbolic link or junction, "/"-separated
  std::vector<Name> Names;
  std::vector<Stream> Streams;  // the unnamed one first when there is one
  std::string Damage;           // why the record cannot be read whole, or ""
};

// Every attribute of one file, gathered from its base record and the extension
// records its attribute list names; the views point into Buffers.
struct NtfsFileAttributes {
  std::vector<std::vector<std::uint8_t>> Buffers;
  std::vector<NtfsAttribute> Attributes;
  std::string Damage;
};

// A non-resident (or resident) attribute assembled from all its extents.
struct NtfsStreamData {
  bool Found = false;
  bool Resident = false;
  std::vector<std::uint8_t> Value;  // resident
  std::vector<NtfsRun> Runs;
  std::uint16_t Flags = 0;
  std::uint16_t CompressionUnit = 0;
  std::uint64_t DataSize = 0;
  std::uint64_t InitializedSize = 0;
  std::uint64_t AllocatedSize = 0;
  std::string Damage;
};

// The reader's own data of one entry.
struct NtfsEntryInfo {
  std::uint64_t Record = 0;
  std::int32_t Stream = -1;  // index in the record's Streams, -1 for none (a folder)
  std::uint8_t Namespace = 0;
};

std::string ProbeNtfs(const ImageBytesReader& read, std::int64_t offset);

class velDiskImageNtfs : public velDiskImage {
public:
  velDiskImageNtfs();

  NtfsBootSector BootSector{};
  NtfsGeometry Geometry;
  bool BackupBootUsed = false;
  bool MirrorUsed = false;  // $MFT's own record came from $MFTMirr
  std::uint8_t MajorVersion = 0, MinorVersion = 0;
  std::uint16_t VolumeFlags = 0;
  std::uint64_t RecordCount = 0;    // records the MFT holds
  std::uint64_t MetadataFiles = 0;  // records below 16 in use: $MFT, $Bitmap...
  std::uint64_t DamagedRecords = 0;
  std::uint64_t DamagedIndexBlocks = 0;
  std::uint64_t IndexBlocks = 0;
  std::vector<NtfsRun> MftRuns;
  std::vector<NtfsRecordInfo> Records;  // by record number

  void Clear() override;
  void Open(const std::string& fileName) override;
  bool HoldsFileSystem() const override;
  std::string ProbeFileSystemAt(std::int64_t offset) override;
  std::string GetFileSystemName() override;
  void LoadRoot() override;
  void LoadFolder(velDiskImageFile& folder) override;
  bool CheckEntry(velDiskImageFile& entry) override;
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override;
  bool IsBlockReadable(std::int64_t cluster) override;
  std::int64_t BlockOffset(std::int64_t cluster) override;
  bool ListAreas(const AreaSink& add) override;
  std::string_view CompressionOf(const velDiskImageFile& entry) const override;
  // "ntfs-win32" and "ntfs-dos": one tree, shown by Win32 or by DOS names.
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override;
  bool SelectNameView(std::string_view id) override;

  TFacts Facts() const override;
  bool IsDirty() const { return (VolumeFlags & ntfs::volinfo::Dirty) != 0; }
  std::int64_t ClusterSize() const { return std::int64_t(Geometry.ClusterSize); }
  // The reader's data of an entry, or null for one it did not make.
  const NtfsEntryInfo* InfoOf(const velDiskImageFile& entry) const;
  // The NTFS file attribute bits of the entry's file (read-only ... encrypted),
  // with compressed, encrypted and sparse also as its data attribute says.
  std::uint32_t FileAttributesOf(const velDiskImageFile& entry) const;
  // Clusters $Bitmap marks in use; none when it cannot be read.
  std::optional<std::int64_t> CountUsedClusters();
  // Files and folders of the volume (records in use from 16 on).
  std::uint64_t CountUserRecords() const;

  // Reads a whole record by number (fixups applied); the reason when it cannot.
  std::string ReadRecord(std::uint64_t number, std::vector<std::uint8_t>& out);
  NtfsFileAttributes LoadAttributes(std::uint64_t record);
  NtfsStreamData FindStream(const NtfsFileAttributes& attributes, std::uint32_t type, std::u16string_view name);
  // Bytes [offset, offset + size) of a non-resident stream through its runs;
  // sparse runs and runs past the stream's end read as zeros. False when a part
  // lies outside the file or cannot be read.
  bool ReadRuns(const std::vector<NtfsRun>& runs, std::uint64_t offset, std::uint8_t* out, std::size_t size);

private:
  void ResetNtfsFields();
  bool TakeUpBootSector();
  bool FindMft();
  // Sets MftRuns (and RecordCount) from $MFT's own record; the reason when it cannot.
  std::string MftFromRecord(std::vector<std::uint8_t>& record0, std::uint64_t& size);
  void ScanMft();
  void ScanRecord(std::uint64_t number, std::uint8_t* data);
  void ReadVolumeInformation();
  void LoadFolderAt(velDiskImageFile& folder, int depth);
  // The $I30 entries of a folder record; false (reason set) when its index is damaged.
  bool ReadFolderIndex(std::uint64_t record, std::vector<NtfsIndexEntry>& entries,
                       std::vector<std::vector<std::uint8_t>>& keep, std::string& reason);
  void AddChildren(velDiskImageFile& folder, std::uint64_t folderRecord, const std::vector<NtfsFileName>& names,
                   const std::vector<std::uint64_t>& refs);
  velDiskImageFile* AddFileEntry(velDiskImageFile& folder, std::uint64_t record, const NtfsFileName& name,
                                 const std::u16string* shortName);
  // A problem of the volume, "where" being "NTFS".
  void Problem(std::string what, std::string why) { AddProblem(std::move(what), "NTFS", std::move(why)); }
  bool WriteStream(const NtfsStreamData& data, velOutputStream& stream, std::uint64_t size);
  bool WriteCompressed(const NtfsStreamData& data, velOutputStream& stream, std::uint64_t size);
  void ListFileAreas(const velDiskImageFile& entry, const AreaSink& add);
  std::int64_t ClusterOffset(std::int64_t lcn) const { return DataOffset + lcn * ClusterSize(); }

  EntryData<NtfsEntryInfo> m_info{*this};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> m_byParent;  // (parent record, record), sorted
  bool m_byParentBuilt = false;
  std::vector<std::uint64_t> m_folderRecords;  // records of the folders on the way down
  bool m_holdsFileSystem = false;
  bool m_dosNames = false;
  // Raw records [m_cacheFirst, m_cacheFirst + m_cacheCount) of the MFT, before fixups.
  static constexpr std::uint64_t kCachedRecords = 64;
  std::vector<std::uint8_t> m_cache;
  std::uint64_t m_cacheFirst = 0, m_cacheCount = 0;
};

void RegisterNtfsReader();

}  // namespace vel
