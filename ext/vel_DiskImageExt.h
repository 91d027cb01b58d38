#pragma once
// ext2, ext3 and ext4 volumes, read-only: the folder tree from the root inode
// down (linear and hashed folders, inline folders), files through extent trees or
// block maps with holes kept, symbolic links, and the damage met on the way, each
// mark with its reason. The journal is not replayed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ext/ExtVolume.h"
#include "image/vel_DiskImage.h"

namespace vel {

// "clean, needs recovery": the state bits and the journal's.
std::string ExtStateText(const ExtSuperblock& s);
// "metadata_csum (crc32c)", "uninit_bg (...)" or "none".
std::string ExtChecksumText(const ExtSuperblock& s);
// "-rw-r--r-- (0644)": the type letter, the permissions and their octal value.
std::string ExtModeText(std::uint16_t mode);
// "ext2", "ext3" or "ext4" when an ext superblock (primary or a backup) lies at offset.
std::string ProbeExt(const ImageBytesReader& read, std::int64_t offset);

class velDiskImageExt : public velDiskImage {
public:
  velDiskImageExt();
  ~velDiskImageExt() override;

  void Clear() override;
  void Open(const std::string& fileName) override;
  bool HoldsFileSystem() const override;
  std::string ProbeFileSystemAt(std::int64_t offset) override;
  bool IsBlockReadable(std::int64_t block) override;
  std::int64_t BlockOffset(std::int64_t block) override;
  std::string GetFileSystemName() override;
  void LoadRoot() override;
  void LoadFolder(velDiskImageFile& folder) override;
  bool CheckEntry(velDiskImageFile& entry) override;
  bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) override;
  bool ListAreas(const AreaSink& add) override;
  // "ext": one name form.
  std::vector<NameView> NameViews() const override;
  std::string CurrentNameView() const override;
  bool SelectNameView(std::string_view id) override;

  // The volume in use; null before a file system was taken up.
  const ExtVolume* Volume() const { return m_volume.get(); }
  // The inode number of an entry (its FirstBlock).
  static std::uint32_t InodeNumber(const velDiskImageFile& entry) { return std::uint32_t(entry.FirstBlock); }
  // The entry's inode as stored, read again; none when it cannot be read.
  std::optional<ExtInode> InodeOf(const velDiskImageFile& entry);
  // What `info` and the properties window show: geometry, counts, label, UUID,
  // features, state, times, the superblock in use.
  TFacts Facts() const override;
  // What the file properties window shows of one entry's inode: its number and
  // place, mode, owners, link count, times to the nanosecond, flags and how its
  // data is stored. None when the inode cannot be read.
  TFacts EntryFacts(const velDiskImageFile& entry);

private:
  void ResetExtFields();
  void LoadFolderAt(velDiskImageFile& folder, int depth);
  // The folder's entries, block by block; damage is marked on the folder.
  void ReadFolderEntries(velDiskImageFile& folder, const ExtInode& inode);
  void WalkFolderBytes(velDiskImageFile& folder, const std::uint8_t* bytes, std::size_t size, std::uint32_t blockSize,
                       std::int64_t imageOffset);
  void TakeEntry(velDiskImageFile& folder, const ExtDirEntry& d, std::int64_t imageOffset);
  // The fields of an entry from its inode, and the damage its data map shows.
  void TakeInode(velDiskImageFile& entry, const ExtInode& inode, std::uint8_t fileType);
  void CheckData(velDiskImageFile& entry, const ExtInode& inode);
  std::string LinkTargetOf(velDiskImageFile& entry, const ExtInode& inode);
  // The file's data into stream: runs read, holes and uninitialised extents left as
  // holes; false when some of it could not be read (zeros stand in for it).
  bool CopyData(const ExtInode& inode, velOutputStream& stream);

  std::unique_ptr<ExtVolume> m_volume;
  std::unordered_set<std::uint32_t> m_folderInodes;  // folders already listed
  std::vector<std::uint8_t> m_buffer;
};

// Makes the ext reader the one the detection hands ext2/3/4 volumes to.
void RegisterExtReader();

}  // namespace vel
