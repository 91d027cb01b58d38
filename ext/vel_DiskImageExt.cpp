// Taking up an ext2/3/4 volume, its folder tree, the damage test of an entry and
// copying a file's data with its holes.
#include "ext/vel_DiskImageExt.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/ByteReader.h"
#include "common/DateTime.h"
#include "common/Text.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"

namespace vel {

using namespace ext;

namespace {

// Folder blocks are read at most this many bytes at once.
constexpr std::uint64_t kMaxRunBytes = 1 << 20;
// A file's extent is copied in steps of this many bytes: the kernel moves each in
// one go where it can; where it cannot, this is the buffer the bytes go through.
constexpr std::uint64_t kCopyStep = std::uint64_t(8) << 20;
// A symbolic link's target is at most one block (the system's path limit).
constexpr std::uint64_t kMaxLinkBytes = 4096;

// Shows an ext volume as a tree of entries and copies file data out of it. Open sets up m_volume,
// and without it the other methods do nothing or report failure. Loading goes from the root
// downwards: a folder's blocks are split into directory entries, each entry takes its details from
// its inode, and the subfolders follow once their parent is complete. Damage is marked on the
// entry concerned during this pass, and m_folderInodes remembers the folders already entered so
// that loops end. Extraction reads the inode afresh and writes its runs in file order, skipping
// over holes.
TDateTime EntryTime(const ExtInode::Time& t) {
  if (!t.Present) return DefaultEntryDate();
  // Entries of one folder mostly share their times: the last conversion is kept.
  static thread_local std::int64_t lastSeconds = INT64_MIN;
  static thread_local TDateTime lastValue = 0;
  if (t.Seconds != lastSeconds) {
    lastValue = UnixToLocalDateTime(t.Seconds).value_or(DefaultEntryDate());
    lastSeconds = t.Seconds;
  }
  // A TDateTime counts days, and a day has 86400e9 nanoseconds: 500000000 of them add half a
  // second. The fraction is added after the cache, which holds whole seconds only.
  return lastValue + double(t.Nanoseconds) / 86400e9;
}

// Turns the type byte of a directory entry into the type bits of an inode's mode, so that the two
// can be compared. An unknown byte gives 0, which TakeInode treats as nothing to compare.
std::uint16_t InodeTypeOf(std::uint8_t fileType) {
  switch (fileType) {
    case dirent::TypeFile: return inode::TypeFile;
    case dirent::TypeFolder: return inode::TypeFolder;
    case dirent::TypeCharDevice: return inode::TypeCharDevice;
    case dirent::TypeBlockDevice: return inode::TypeBlockDevice;
    case dirent::TypeFifo: return inode::TypeFifo;
    case dirent::TypeSocket: return inode::TypeSocket;
    case dirent::TypeLink: return inode::TypeLink;
    default: return 0;
  }
}

}  // namespace

std::string ProbeExt(const ImageBytesReader& read, std::int64_t offset) {
  // The probe knows no file size: reads past the end simply come back short.
  ExtVolume volume(read, offset, INT64_MAX / 2);
  // Only the superblock is read here, but the search for backups is part of that, so a volume with
  // a damaged primary can still be recognised. An empty name means no ext volume.
  if (!volume.Open(true)) return {};
  return ExtFlavour(volume.Super());
}

velDiskImageExt::velDiskImageExt() { ResetExtFields(); }
velDiskImageExt::~velDiskImageExt() = default;

void RegisterExtReader() {
  RegisterReader(FileSystemExt, [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageExt>()); });
  RegisterContentProbe(FileSystemExt, ProbeExt);
}

// Also drops the volume together with its read callback, so references obtained from m_volume must
// not be used after this call.
void velDiskImageExt::ResetExtFields() {
  m_volume.reset();
  m_folderInodes.clear();
}

void velDiskImageExt::Clear() {
  velDiskImage::Clear();
  ResetExtFields();
}

std::string velDiskImageExt::GetFileSystemName() { return FileSystemName; }
std::vector<NameView> velDiskImageExt::NameViews() const { return {{"ext", "&ext", true, false}}; }
std::string velDiskImageExt::CurrentNameView() const { return "ext"; }
bool velDiskImageExt::SelectNameView(std::string_view id) { return id == "ext"; }
bool velDiskImageExt::HoldsFileSystem() const { return m_volume != nullptr; }

// Reads through ReadFileAt and not through m_volume, so it works at any offset and before a volume
// has been taken up.
std::string velDiskImageExt::ProbeFileSystemAt(std::int64_t offset) {
  return ProbeExt([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); }, offset);
}

std::int64_t velDiskImageExt::BlockOffset(std::int64_t block) {
  return m_volume ? m_volume->BlockOffset(std::uint64_t(block)) : 0;
}

// Judges by position alone and reads nothing. Negative numbers are turned away before the cast,
// which would make them huge unsigned ones.
bool velDiskImageExt::IsBlockReadable(std::int64_t block) {
  return m_volume && block >= 0 && m_volume->BlocksInImage(std::uint64_t(block), 1);
}

// The inode is read again on each call, because an entry keeps only its number. The result is
// empty without a volume or when the record cannot be used.
std::optional<ExtInode> velDiskImageExt::InodeOf(const velDiskImageFile& entry) {
  ExtInode inode;
  if (!m_volume || !m_volume->ReadInode(InodeNumber(entry), inode, nullptr)) return std::nullopt;
  return inode;
}

void velDiskImageExt::Open(const std::string& fileName) {
  ResetExtFields();
  NoFileSystem = RootUnreadable = false;
  velDiskImage::Open(fileName);
  if (!IsOpen) return;
  // The volume stays in a local until it has opened, so HoldsFileSystem remains false on each
  // failing path below. Its callback reads from the image's start, and DataOffset tells the volume
  // where it begins.
  auto volume = std::make_unique<ExtVolume>(
      [this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); }, DataOffset, FileSize);
  try {
    if (!volume->Open()) {
      NoFileSystem = true;
      return;
    }
  } catch (const std::bad_alloc&) {
    NoFileSystem = true;
    return;
  }
  m_volume = std::move(volume);
  const ExtSuperblock& s = m_volume->Super();
  for (const std::string& problem : m_volume->Problems()) AddProblem(problem, ExtFlavour(s), {});
  FileSystemName = ExtFlavour(s);
  VolumeLabel = s.VolumeName;
  SectorSize = 512;
  SectorStride = 512;
  SectorsPerBlock = s.BlockSize / 512;
  // The block count is limited before it is multiplied, so the volume's byte size fits in 64
  // signed bits. One million blocks of 4096 bytes give 8 sectors each, 8000000 in all.
  SectorCount =
      std::int64_t(std::min<std::uint64_t>(s.BlocksCount, std::uint64_t(INT64_MAX) / s.BlockSize)) * SectorsPerBlock;
  MediaKind = DriveHardDisk;
  // The superblock and descriptors were read above; the folders are the tables here.
  LoadVolume([] {}, [this] { m_folderInodes.clear(); });
  // Tested after LoadVolume, so that problems added while the folders were loading mark the root
  // too.
  if (!Problems().empty()) {
    Root->Damaged = true;
    Root->DamageFlags |= DamageFolder;
  }
}

void velDiskImageExt::LoadRoot() {
  velDiskImageFile& root = *Root;
  root.Attributes = AttrFolder;
  root.Name.clear();
  // In this reader FirstBlock carries an inode number, not a block number; TakeEntry fills it in
  // the same way.
  root.FirstBlock = inode::RootFolder;
  m_folderInodes.clear();
  ExtInode inode;
  std::string why;
  // If the inode can be read but is no folder, why stays empty, and the message below supplies
  // that reason itself.
  if (!m_volume || !m_volume->ReadInode(inode::RootFolder, inode, &why) || !inode.IsFolder()) {
    RootUnreadable = true;
    AddProblem("the root folder", FileSystemName, "cannot be read: " + (why.empty() ? "its inode is no folder" : why));
    return;
  }
  // Passing the folder type makes the comparison with the inode's own type succeed, as the root
  // has no directory entry to take a type from.
  TakeInode(root, inode, dirent::TypeFolder);
  root.Name.clear();
  LoadFolderAt(root, 0);
}

// Works out the level by counting parents: the root has 0 and its direct subfolders have 1.
// LoadFolderAt needs it to keep to the depth limit.
void velDiskImageExt::LoadFolder(velDiskImageFile& folder) {
  int depth = 0;
  for (const velDiskImageFile* p = folder.Parent; p; p = p->Parent) ++depth;
  LoadFolderAt(folder, depth);
}

// Reads all entries of the folder first and only then goes down into its subfolders, depth first.
// A cancel request or Aborted ends the whole descent, leaving what was loaded so far in the tree.
void velDiskImageExt::LoadFolderAt(velDiskImageFile& folder, int depth) {
  if (!IsOpen || !m_volume) return;
  if (StageCancelled(StageFolders, &folder)) return;
  ExtInode inode;
  std::string why;
  if (!m_volume->ReadInode(InodeNumber(folder), inode, &why)) {
    MarkDamaged(folder, DamageFolder, why);
    return;
  }
  // Entered before any child is looked at, so a child that names this folder or one of its
  // ancestors is found in the set and not followed.
  m_folderInodes.insert(InodeNumber(folder));
  ReadFolderEntries(folder, inode);
  if (Aborted) return;
  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile& child = *folder.Items(i);
    // Folders already marked as damaged by TakeEntry are not entered; they stay in the tree
    // without children.
    if (!child.IsFolder() || child.Damaged) continue;
    if (depth + 1 > kMaxFolderDepth) {
      MarkDamaged(child, DamageFolder, "the folder lies deeper than " + std::to_string(kMaxFolderDepth) + " levels");
      continue;
    }
    if (m_folderInodes.contains(InodeNumber(child))) {
      // A loop back to an ancestor, or a folder listed at two names: left empty.
      MarkDamaged(child, DamageFolder, "the folder's inode is listed at another place already");
      continue;
    }
    LoadFolderAt(child, depth + 1);
    if (Aborted) return;
  }
}

// Gets the folder's bytes from the inode itself or from its mapped blocks and passes them on piece
// by piece. Faults in the map, in a read or in a checksum mark the folder but do not stop the
// pass, so entries that can still be parsed are listed.
void velDiskImageExt::ReadFolderEntries(velDiskImageFile& folder, const ExtInode& inode) {
  const ExtSuperblock& s = m_volume->Super();
  const std::uint32_t blockSize = m_volume->BlockSize();
  if (inode.HasInlineData()) {
    // The inode's block area begins with the parent's number; entries follow, and
    // continue in the "system.data" attribute.
    std::string why;
    const std::vector<std::uint8_t> rest = ExtInlineDataAttribute(inode, &why);
    if (!why.empty()) MarkDamaged(folder, DamageFolder, why);
    // The image offset of the inode's block area, from which TakeEntry works out each record's
    // position. The inode has just been read, so its number is known to be valid.
    const std::int64_t at = m_volume->InodeOffset(inode.Number) + std::int64_t(inode::Block);
    WalkFolderBytes(folder, inode.Block.data() + dirent::InlineParent, inode.Block.size() - dirent::InlineParent,
                    std::uint32_t(inode.Block.size() - dirent::InlineParent), at + std::int64_t(dirent::InlineParent));
    if (!rest.empty())
      WalkFolderBytes(folder, rest.data(), rest.size(), std::uint32_t(rest.size()),
                      m_volume->InodeOffset(inode.Number));
    return;
  }
  ExtFileMap map = m_volume->MapFile(inode);
  if (!map.Problem.empty()) MarkDamaged(folder, DamageFolder, map.Problem);
  const std::uint32_t seed = s.HasMetadataCsum() ? ExtInodeSeed(s, inode.Number, inode.Generation) : 0;
  // With 4096-byte blocks this is 256 per read. The lower limit of 1 keeps the loop moving if a
  // block is larger than kMaxRunBytes.
  const std::uint64_t blocksPerRead = std::max<std::uint64_t>(1, kMaxRunBytes / blockSize);
  for (const ExtExtent& run : map.Runs) {
    if (run.Uninitialised) continue;  // never written: no entries
    for (std::uint64_t done = 0; done < run.Count;) {
      const std::uint64_t n = std::min<std::uint64_t>(blocksPerRead, run.Count - done);
      // The entries are parsed straight out of m_buffer, so nothing called from TakeEntry may use
      // that buffer. Subfolders share it without harm, because they are loaded only after this
      // method has returned.
      m_buffer.resize(std::size_t(n) * blockSize);
      if (!m_volume->ReadBlocks(run.Physical + done, n, m_buffer.data()))
        MarkDamaged(folder, DamageFolder | DamageDataBeyondImage,
                    "a block of the folder cannot be read from the image");
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint8_t* block = m_buffer.data() + std::size_t(k) * blockSize;
        const std::uint64_t physical = run.Physical + done + k;
        std::size_t size = blockSize;
        if (s.HasMetadataCsum()) {
          // The root of a hashed folder's index lies in file block 0 and is laid out differently
          // from the index blocks further on, so both checks need to know which one they have.
          const bool first = run.Logical + done + k == 0;
          const bool index = inode.IsIndexedFolder() && ExtIsIndexNode(block, blockSize, first);
          if (index) {
            // Its entries are read from the leaves whatever the index says; its damage is noted.
            const auto sum = ExtIndexBlockChecksum(block, blockSize, first, seed);
            if (!sum)
              MarkDamaged(folder, DamageFolder,
                          "index block " + std::to_string(physical) + " of the hashed folder is damaged");
            else if (!*sum)
              MarkDamaged(folder, DamageFolder,
                          "index block " + std::to_string(physical) + " of the hashed folder has a wrong checksum");
          } else {
            const auto sum = ExtDirBlockChecksum(block, blockSize, seed);
            if (!sum)
              MarkDamaged(folder, DamageFolder, "folder block " + std::to_string(physical) + " has no checksum tail");
            else if (!*sum)
              MarkDamaged(folder, DamageFolder, "folder block " + std::to_string(physical) + "'s checksum is wrong");
            // The checksum sits in a 12-byte tail shaped like an entry, so the walk has to end
            // before it: 4084 of 4096 bytes. A wrong checksum still means that the tail is there;
            // without a tail the whole block is walked.
            if (sum) size -= dirent::TailSize;
          }
        }
        // Index blocks take this way too. Their index data lies inside the record length of an
        // ordinary-looking entry, so the walk steps over it. The full block size is passed beside
        // the shortened length.
        WalkFolderBytes(folder, block, size, blockSize, m_volume->BlockOffset(physical));
        if (StageCancelled(StageFolders, &folder)) return;
      }
      done += n;
    }
  }
}

// Entries are added as they are met, so those before a broken record stay in the folder and only
// the folder is marked.
void velDiskImageExt::WalkFolderBytes(velDiskImageFile& folder, const std::uint8_t* bytes, std::size_t size,
                                      std::uint32_t blockSize, std::int64_t imageOffset) {
  ExtDirWalk walk(bytes, size, blockSize, m_volume->Super().HasFiletype(), m_volume->Super().InodesCount);
  ExtDirEntry d;
  while (walk.Next(d)) TakeEntry(folder, d, imageOffset);
  if (!walk.Problem().empty()) MarkDamaged(folder, DamageFolder, walk.Problem());
}

// An entry is added even if its inode cannot be read, so that the name remains visible with its
// damage. Both dot entries are left out, since the tree has its own parent links.
void velDiskImageExt::TakeEntry(velDiskImageFile& folder, const ExtDirEntry& d, std::int64_t imageOffset) {
  if (d.Name == "." || d.Name == "..") return;
  auto e = std::make_unique<velDiskImageFile>();
  e->Name = Utf8OrOemToUtf16(d.Name);
  e->FirstBlock = d.Inode;
  const std::int64_t recordOffset = imageOffset + std::int64_t(d.Offset);
  // RecordOffset has 32 bits; a record at 4 GiB or beyond is stored as 0 instead of a wrapped,
  // wrong offset.
  e->RecordOffset = recordOffset >= 0 && recordOffset <= INT64_C(0xFFFFFFFF) ? std::uint32_t(recordOffset) : 0;
  e->Damaged = false;
  const std::uint16_t entryType = InodeTypeOf(d.FileType);
  // Set from the directory entry first, so a folder whose inode cannot be read still appears as
  // one. TakeInode replaces it with what the inode says.
  if (entryType == inode::TypeFolder) e->Attributes = AttrFolder;
  ExtInode inode;
  std::string why;
  if (!m_volume->ReadInode(d.Inode, inode, &why)) {
    MarkDamaged(*e, DamageStartBeyondImage, why);
  } else {
    TakeInode(*e, inode, d.FileType);
  }
  // The address is noted beforehand because e is handed to AddChild by reference, while the entry
  // is still needed when the name is refused.
  velDiskImageFile* added = e.get();
  if (folder.AddChild(e) != EntryAdded) {
    // Names are unique in a folder: a second entry of a name is damage.
    ForgetBranch(*added);
    MarkDamaged(folder, DamageFolder, "the folder holds the name \"" + std::string(d.Name) + "\" twice");
  }
}

void velDiskImageExt::TakeInode(velDiskImageFile& e, const ExtInode& inode, std::uint8_t fileType) {
  // A wrong checksum alone does not stop the method: the fields are used as they are and the entry
  // carries the mark.
  if (!inode.ChecksumValid) MarkDamaged(e, DamageBrokenChain, "the inode's checksum is wrong");
  // An inode without a mode or without links is free, so its times, size and block pointers no
  // longer describe this entry. Returning here leaves them unset.
  if (inode.Mode == 0 || inode.LinksCount == 0) {
    MarkDamaged(e, DamageStartBeyondImage, "the entry's inode " + std::to_string(inode.Number) + " is not in use");
    return;
  }
  const std::uint16_t entryType = InodeTypeOf(fileType);
  // Without the filetype feature this byte is not a type but the high half of the name's length,
  // so it is compared only when the feature is on.
  if (m_volume->Super().HasFiletype() && entryType != 0 && entryType != inode.Type())
    MarkDamaged(e, DamageBrokenChain, "the folder entry's file type differs from its inode's");
  e.Attributes = inode.IsFolder() ? AttrFolder : 0;
  e.Mode = inode.Mode & inode::PermissionMask;
  const TDateTime modified = EntryTime(inode.Modified);
  // Not all inodes store a creation time; where it is absent, the modification time takes its
  // place.
  e.SetDates(inode.Created.Present ? EntryTime(inode.Created) : modified, modified, EntryTime(inode.Accessed));
  e.Size = inode.IsFile() ? std::int64_t(std::min<std::uint64_t>(inode.Size, INT64_MAX)) : 0;
  if (inode.IsLink()) {
    e.SetLinkTarget(LinkTargetOf(e, inode));
    // The size shown for a link is the length of the target really obtained, which is shorter than
    // the inode's size if the target was cut at a NUL byte.
    e.Size = std::int64_t(e.LinkTarget().size());
  }
  if (inode.Size > m_volume->MaxFileBytes())
    MarkDamaged(e, DamageBrokenChain, "the size is larger than the file system allows");
  if (inode.IsFile() || inode.IsFolder()) CheckData(e, inode);
}

// Judges a file without reading its contents: the map is walked and its runs are compared with the
// image's length. A read error inside the data therefore shows up only during extraction.
void velDiskImageExt::CheckData(velDiskImageFile& e, const ExtInode& inode) {
  if (inode.HasInlineData()) {
    std::string why;
    m_volume->InlineData(inode, &why);
    if (!why.empty()) MarkDamaged(e, DamageBrokenChain, why);
    return;
  }
  // Folders are read block by block later, which marks them.
  if (inode.IsFolder()) return;
  const ExtFileMap map = m_volume->MapFile(inode);
  if (!map.Problem.empty()) MarkDamaged(e, DamageBrokenChain, map.Problem);
  for (const ExtExtent& run : map.Runs) {
    // Uninitialised runs read as zeros wherever they lie, so their position does not matter.
    if (run.Uninitialised || m_volume->BlocksInImage(run.Physical, run.Count)) continue;
    const bool last = &run == &map.Runs.back();
    // The start is lost only if the very first block is outside. For one run of blocks 100 to 199,
    // an image ending after block 149 gives the end flag, and one ending after block 89 gives the
    // start flag. A run in the middle gets the general flag, and the first run found outside
    // settles it.
    const bool first = &run == &map.Runs.front() && !m_volume->BlocksInImage(run.Physical, 1);
    MarkDamaged(e,
                first  ? DamageStartBeyondImage
                : last ? DamageEndBeyondImage
                       : DamageDataBeyondImage,
                "the file's data lies past the end of the image");
    break;
  }
}

// The target lies in one of three places: in the inode's block area for a fast link, in the inline
// data, or in the first block of the file. Faults are marked on the entry, and whatever text was
// obtained is returned, possibly none.
std::string velDiskImageExt::LinkTargetOf(velDiskImageFile& e, const ExtInode& inode) {
  std::string target;
  if (inode.IsFastLink()) {
    target.assign(reinterpret_cast<const char*>(inode.Block.data()), std::size_t(inode.Size));
  } else if (inode.HasInlineData()) {
    std::string why;
    const std::vector<std::uint8_t> data = m_volume->InlineData(inode, &why);
    if (!why.empty()) MarkDamaged(e, DamageBrokenChain, why);
    target.assign(data.begin(), data.end());
  } else if (inode.Size == 0 || inode.Size > kMaxLinkBytes) {
    MarkDamaged(e, DamageBrokenChain, "the symbolic link's target length is impossible");
  } else {
    const ExtFileMap map = m_volume->MapFile(inode);
    if (!map.Problem.empty()) MarkDamaged(e, DamageBrokenChain, map.Problem);
    std::vector<std::uint8_t> block(m_volume->BlockSize());
    // The target has to begin at file block 0. If no such run exists, the buffer is still all
    // zeros, and the NUL cut below turns the target into an empty string.
    if (map.Runs.empty() || map.Runs[0].Logical != 0 || !m_volume->ReadBlocks(map.Runs[0].Physical, 1, block.data()))
      MarkDamaged(e, DamageBrokenChain, "the symbolic link's target cannot be read");
    target.assign(reinterpret_cast<const char*>(block.data()),
                  std::size_t(std::min<std::uint64_t>(inode.Size, block.size())));
  }
  // A path cannot contain a NUL byte, so only the part before it is kept: "abc", NUL, "def"
  // becomes "abc".
  if (const std::size_t nul = target.find('\0'); nul != std::string::npos) {
    MarkDamaged(e, DamageBrokenChain, "the symbolic link's target holds a NUL byte");
    target.resize(nul);
  }
  return target;
}

bool velDiskImageExt::CheckEntry(velDiskImageFile&) {
  // Everything was judged while loading, and marked where it was found.
  return false;
}

// False has two meanings: the copy was broken off, or it was finished with parts missing. In the
// second case the stream still gets the file's full length, with gaps where data was lacking, and
// whole remembers the loss until the end.
bool velDiskImageExt::CopyData(const ExtInode& inode, velOutputStream& stream) {
  const std::uint64_t blockSize = m_volume->BlockSize();
  const ExtFileMap map = m_volume->MapFile(inode);
  bool whole = map.Problem.empty() && inode.Size <= m_volume->MaxFileBytes();
  const std::uint64_t size = std::min(inode.Size, m_volume->MaxFileBytes());
  std::uint64_t position = 0;  // bytes of the file written so far
  const auto progress = [this](std::uint64_t bytes) {
    while (bytes > 0) {
      // The notification takes 32 bits, so large amounts are split: 5 GiB are reported as
      // 4294967295 and then 1073741825 bytes. A true answer means stop.
      const std::uint32_t step = std::uint32_t(std::min<std::uint64_t>(bytes, UINT32_MAX));
      if (RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {}, step)) return false;
      bytes -= step;
    }
    return true;
  };
  for (const ExtExtent& run : map.Runs) {
    const std::uint64_t start = run.Logical * blockSize;
    if (start >= size) break;
    // A gap before the run is a hole. It is skipped, not written as zeros, but counts as progress
    // so that the total still adds up to the file's size.
    if (start > position) {
      if (!stream.Skip(start - position) || !progress(start - position)) return false;
      position = start;
    }
    // The last block is rarely full: a file of 10000 bytes in one run of 3 blocks of 4096 takes
    // 10000 bytes and not 12288.
    const std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t(run.Count) * blockSize, size - start);
    if (run.Uninitialised) {
      if (!stream.Skip(bytes) || !progress(bytes)) return false;
    } else {
      // What lies past the image's end reads as zeros.
      const std::int64_t offset = m_volume->BlockOffset(run.Physical);
      // The part of the run that the image really holds: nothing if it starts at or past the end,
      // otherwise at most the bytes up to the end. The rest is skipped below, which keeps the
      // following runs at their right positions.
      const std::uint64_t inImage =
          offset >= FileSize ? 0 : std::min<std::uint64_t>(bytes, std::uint64_t(FileSize - offset));
      if (inImage < bytes) whole = false;
      for (std::uint64_t done = 0; done < inImage;) {
        const std::size_t step = std::size_t(std::min<std::uint64_t>(inImage - done, kCopyStep));
        if (!CopyRun(stream, offset + std::int64_t(done), step)) return false;
        done += step;
      }
      if (!stream.Skip(bytes - inImage) || !progress(bytes)) return false;
    }
    position = start + bytes;
  }
  // A file may end in a hole that no run covers; without this step the output would be shorter
  // than the file.
  if (position < size && (!stream.Skip(size - position) || !progress(size - position))) return false;
  return whole;
}

// Inline data is written here directly, while mapped files go through CopyData. Entries that are
// neither folder nor regular file succeed without any bytes written.
bool velDiskImageExt::ExtractToStream(velDiskImageFile& entry, velOutputStream& stream) {
  if (!m_volume || entry.IsFolder() || !HasStream()) return false;
  ExtInode inode;
  if (!m_volume->ReadInode(InodeNumber(entry), inode, nullptr)) {
    RaiseExtractNotify(ExtractNotifyKind::BytesSkipped, {}, std::uint32_t(entry.Size));
    return false;
  }
  // Devices, FIFOs and sockets hold no data; a link is written as a link.
  if (!inode.IsFile()) return true;
  if (inode.HasInlineData()) {
    std::string why;
    const std::vector<std::uint8_t> data = m_volume->InlineData(inode, &why);
    const bool written = stream.Write(data.data(), data.size());
    RaiseExtractNotify(ExtractNotifyKind::BytesWritten, {}, std::uint32_t(data.size()));
    // Inline data that is too short is still written as far as it goes, but the result is false so
    // that the caller learns of the loss.
    return written && why.empty();
  }
  return CopyData(inode, stream);
}

}  // namespace vel
