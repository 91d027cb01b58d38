#pragma once
// An opened disk image: the file, where sector 0 lies in it, sector and block access,
// the entry tree, the loading sequence and the events the front ends bind to.
//
// The reader contract. A file system reader derives from velDiskImage and:
// - recognises its file system: a content probe registered with the detection
//   (image/ReaderRegistry.h) and ProbeFileSystemAt/HoldsFileSystem, all on one rule
//   kept beside the reader;
// - opens: Open(fileName) calls velDiskImage::Open (the stream), reads its tables
//   at DataOffset and sets SectorSize, SectorsPerBlock, SectorCount, FileSystemName,
//   VolumeLabel and MediaKind; it loads the tree with LoadTree() and stops when
//   StageCancelled says so; a table too large to hold (std::bad_alloc) is damage,
//   never a crash;
// - loads folders: LoadRoot and LoadFolder add entries with AddChild; every walk is
//   bounded (kMaxFolderDepth, the folder's own size, the image's end);
// - copies data: ExtractToStream writes an entry's bytes, zeros for what cannot be
//   read, and returns false when anything was missing;
// - lists its areas: ListAreas names every byte range its structures and each
//   entry's data hold (image/ImageAreas.h), so that `damage` and the properties
//   windows can tell what a bad sector hit;
// - tells its facts: Facts() lists what `info` and the properties windows show
//   (image/Facts.h).
// Damage goes where it is found: MarkDamaged(entry, bits, reason) with a reason in
// words ("starts beyond the end of the image"); CheckEntry may add bits computed
// from the entry's fields, and CheckTree then marks every folder above a damaged
// entry. Damage of the volume itself (a table, a descriptor, a checksum) goes to
// AddProblem(what, where, why). Per-entry data of the reader lives in EntryData
// tables (image/EntryData.h), which the image empties with the tree. A reader's
// Clear() calls velDiskImage::Clear() and resets only its own volume fields.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/DriveKind.h"
#include "image/ByteSource.h"
#include "image/Containers.h"
#include "image/EntryData.h"
#include "image/Facts.h"
#include "image/ImageAreas.h"
#include "image/PartitionTable.h"
#include "image/Streams.h"
#include "image/vel_DiskImageFile.h"

namespace vel {

enum LoadStage : std::uint8_t {
  StageBootRecord = 1,       // boot record (FAT) or volume descriptors (CD)
  StageAllocationTable = 2,  // allocation table (FAT) or choosing the file system (CD)
  StageFolders = 3,          // once per folder and after every directory record
  StageSorting = 4,
};

enum class OverwriteAnswer : std::uint8_t { None = 0, No = 1, Yes = 2, NoToAll = 3, YesToAll = 4, Cancel = 5 };

enum class ExtractNotifyKind : std::uint8_t {
  FolderCreated = 0,
  FileBegins = 1,
  BytesWritten = 2,
  BytesSkipped = 3,
  FileDone = 4,
  ExtractError = 5,
  NameReplaced = 6,   // a name was written in another form (path: the new target; value: a NameChange)
  FileLeftAlone = 7,  // an existing file was not replaced (path: the target)
};

// Why NameReplaced wrote a name in another form.
enum NameChange : std::uint32_t {
  UnsafeName = 0,  // empty, ".", "..", or holding "/" or NUL
  NameTaken = 1,   // already written in that folder by this extraction: "name (2).ext"
};

// The value of ExtractError: one of these in the low byte, the system's error
// number (errno) of the failure in the bits above it, or 0 when there is none.
enum ExtractErrorCode : std::uint32_t {
  CannotCreateFile = 1,
  CannotCreateFolder = 2,
  CannotReadData = 4,
  CannotWriteData = 8,
};

// NoLinks: symbolic links are written as empty files, as on file systems without links.
enum ExtractFlags : std::uint8_t { PreserveDates = 1, FlatNames = 2, ShortNames = 4, NoLinks = 8 };

// Readers descend no deeper than this; a deeper folder is marked damaged and left
// empty, which keeps every recursive walk of the tree within a small stack.
constexpr int kMaxFolderDepth = 1024;

// One way an image can name its entries (FAT long or short names; the ISO-9660,
// Joliet or Rock Ridge tree of a CD).
struct NameView {
  const char* Id;       // stable: "fat-long", "fat-short", "iso9660", "joliet", "rockridge"
  const char* Caption;  // as the View menu shows it
  bool Available;       // false when the image lacks it (a CD without Joliet)
  bool ShortNames;      // entries are shown by their 8.3 short names
};

// A problem of the volume rather than of one entry: "partition map 1" (what) of
// the "UDF" volume (where) "has an impossible length" (why).
struct TVolumeProblem {
  std::string What;   // the structure, as a sentence starts: "the backup boot region"
  std::string Where;  // the part of the image that holds it, as `info` names it: "UDF", "partition table"
  std::string Why;    // the rest of the sentence: "has a wrong checksum"
  // "partition map 1 has an impossible length".
  std::string Text() const { return Why.empty() ? What : What.empty() ? Why : What + " " + Why; }
  bool operator==(const TVolumeProblem&) const = default;
};

class velDiskImage {
public:
  velDiskImage();
  virtual ~velDiskImage();
  velDiskImage(const velDiskImage&) = delete;
  velDiskImage& operator=(const velDiskImage&) = delete;

  std::string FileName;
  std::int64_t FileSize = 0;
  std::string FormatName;
  std::string FileSystemName;
  std::int64_t DataOffset = 0;
  bool IsOpen = false;
  TDriveKind MediaKind = DriveNone;
  std::uint32_t SectorSize = 0;
  std::uint32_t SectorStride = 512;
  std::uint32_t SectorsPerBlock = 1;
  std::int64_t SectorCount = 0;
  std::string VolumeLabel;
  bool OpenFailed = false;
  bool Aborted = false;
  bool Loading = false;
  // The root folder could not be read at all (it lies past the file, its fields are
  // impossible, or the tables it needs cannot be held): the image is damaged.
  bool RootUnreadable = false;
  // Bytes of an entry's data (a folder's: of its entries) that the unreadable
  // sectors of the capture lost, for the entries marked DamageCaptureSectors;
  // emptied whenever the tree is.
  std::unordered_map<const velDiskImageFile*, std::int64_t> CaptureLoss;
  // The file has a format's signature but holds no file system the reader takes
  // up (a FAT boot sector with zero sectors per cluster, say): nothing to list.
  bool NoFileSystem = false;
  // The name view Open makes current when the image has it (the command line's
  // --view), so that only that view's tree is loaded; else the format's first.
  std::string PreferredNameView;
  std::unique_ptr<velDiskImageFile> Root;
  // The virtual disk of a container the image is read from instead of the file
  // (FileSize is then its size); null for a plain image. Kept by Clear and by every
  // Open, so that reopening at another partition reads the same disk.
  std::shared_ptr<velByteSource> Container;
  // The containers the disk was found in, outermost first (their facts and
  // problems), and why a container refused the file when it did, naming the file.
  std::vector<std::shared_ptr<velContainerDisk>> ContainerLayers;
  std::string OpenError;
  // A partitioned disk image: every partition of its table and the number of the
  // partition shown (0 when none is). The damage met in the table is among the
  // problems, of the "Partition table" part.
  std::vector<DiskPartition> Partitions;
  int CurrentPartition = 0;

  std::function<void(velDiskImage&, int code)> OnOpenError;
  std::function<void(velDiskImage&)> OnLoadEnd;
  std::function<void(velDiskImage&, bool& abort, LoadStage stage, velDiskImageFile* folder)> OnLoadStage;
  std::function<void(velDiskImage&, const std::string& fileName, TDriveKind kind, bool reload)> OnLoadBegin;
  // fileName: the file already in the target; entry: what would replace it.
  std::function<void(velDiskImage&, const std::string& fileName, const velDiskImageFile& entry,
                     OverwriteAnswer& answer)>
      OnOverwrite;
  std::function<void(velDiskImage&, ExtractNotifyKind kind, const std::string& path, std::uint32_t value, bool& abort)>
      OnExtractNotify;
  std::function<void(velDiskImage&)> OnExtractEnd;
  std::function<void(velDiskImage&, std::int32_t fileCount, std::int64_t totalBytes)> OnExtractBegin;

  virtual velDiskImageFile* GetRoot();
  void LoadTree();
  virtual void Clear();
  // Sets the entry's DamageFlags; true when it is damaged.
  virtual bool CheckEntry(velDiskImageFile& entry);
  virtual bool ExtractToStream(velDiskImageFile& entry, velOutputStream& stream);
  virtual bool IsBlockReadable(std::int64_t block);
  virtual void LoadFolder(velDiskImageFile& folder);
  virtual void LoadRoot();
  virtual void Open(const std::string& fileName);
  virtual std::string GetFileSystemName();
  virtual std::int64_t BlockOffset(std::int64_t block);
  // How the entry's data is stored compressed ("zisofs"), or "" when it is not.
  virtual std::string_view CompressionOf(const velDiskImageFile& entry) const;

  // Lists what each byte range of the volume holds (ImageAreas.h): the file
  // system's structures and the data of every file and folder of the tree, each
  // walked within the reader's own bounds. False when the reader cannot tell.
  virtual bool ListAreas(const AreaSink& add);
  // User-data bytes of one sector as the file stores it, SectorStride bytes apart
  // (a CD's 2048, whatever its logical block size).
  virtual std::uint32_t StoredSectorBytes() const { return SectorSize; }

  // The name views of the image's format, in menu order; none for an image of no
  // known format.
  virtual std::vector<NameView> NameViews() const;
  // The id of the current view, or "" when there is none.
  virtual std::string CurrentNameView() const;
  // Makes the view current, loading its tree the first time. False when the image
  // lacks it (the current view stays).
  virtual bool SelectNameView(std::string_view id);
  // Opens partition number (of Partitions) with this reader; false when there is no
  // such partition or the reader does not take it up (the image is then unchanged
  // when it was open). OpenDiskImage(file, number) opens any partition with the
  // reader that recognises it.
  bool SelectPartition(int number);
  // Whether the reader took up a file system at DataOffset.
  virtual bool HoldsFileSystem() const;
  // The name of the file system this reader finds at offset ("" for none), leaving
  // the image as it is.
  virtual std::string ProbeFileSystemAt(std::int64_t offset);

  // Whether id is one of the format's views, available or not.
  bool HasNameView(std::string_view id) const;
  // The current view's entry, or null when there is none.
  std::optional<NameView> CurrentNameViewEntry() const;

  std::int64_t SectorOffset(std::int64_t sector) const { return sector * SectorStride + DataOffset; }
  std::int64_t OffsetToSector(std::int64_t offset) const;
  bool IsSectorReadable(std::int64_t sector) const;
  // count sectors from first into buffer (count × SectorSize bytes, zero-filled
  // first); false at the first sector outside the volume or the file.
  bool ReadSectors(void* buffer, std::int64_t count, std::int64_t first);
  // One block (SectorsPerBlock × SectorSize bytes); a read cut short by the end of
  // the file leaves zeros and still succeeds.
  bool ReadBlock(void* buffer, std::int64_t block);
  // Raw bytes of the image file. Returns the bytes read (the rest of buffer is
  // zero), or -1 on a stream error or with no file open.
  std::int64_t ReadFileAt(std::int64_t offset, void* buffer, std::size_t size);

  void RaiseLoadBegin(const std::string& fileName, TDriveKind kind, bool reload);
  void RaiseLoadStage(bool& abort, LoadStage stage, velDiskImageFile* folder);
  // Raises a loading stage; when the handler asks to stop, or a stop was asked
  // before, marks the tree incomplete and the load aborted. True when loading stops.
  bool StageCancelled(LoadStage stage, velDiskImageFile* folder);
  void RaiseLoadEnd();
  // Raises OnExtractNotify; returns the handler's abort answer.
  bool RaiseExtractNotify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value);

  void CheckTree();
  // Marks the entries whose data lie on sectors the container cannot give
  // (DamageContainerSectors), and the folders above them; done by LoadTree.
  void MarkContainerDamage();
  bool CheckBranch(velDiskImageFile& entry);

  // Records damage found at entry: its bits (DamageBits) and, the first time, the
  // reason in words ("starts beyond the end of the image"). The entry is damaged
  // from then on, after CheckTree too, whatever CheckEntry says.
  void MarkDamaged(velDiskImageFile& entry, std::uint32_t bits, std::string_view reason);
  // Why the entry is damaged: the first reason recorded for it, else the sentence of
  // its first damage bit; "" when it is not damaged.
  std::string_view DamageReason(const velDiskImageFile& entry) const;
  // The bits MarkDamaged recorded for the entry (0 for none), and its first reason
  // ("" for none).
  std::uint32_t MarkedDamage(const velDiskImageFile& entry) const;
  std::string_view MarkedReason(const velDiskImageFile& entry) const;
  // Whether the entry is damaged in itself (marked, or damage bits beside
  // DamageFolder), not only for what lies below it.
  bool HasOwnDamage(const velDiskImageFile& entry) const;
  // Records a problem of the volume (see TVolumeProblem); Clear() forgets them.
  void AddProblem(std::string what, std::string where, std::string why);
  const std::vector<TVolumeProblem>& Problems() const { return m_problems; }
  // The problems recorded for one part of the image ("UDF"), in order.
  std::vector<TVolumeProblem> ProblemsOf(std::string_view where) const;
  // The facts of the volume, in the order `info` prints them; none for an image
  // of no known format.
  virtual TFacts Facts() const;
  // Empties the tree: the root's children, every entry's recorded damage and
  // capture loss, and every registered EntryData table.
  void ClearTree();
  // Forgets everything recorded for entry and the entries below it, before a
  // reader destroys them while keeping the rest of the tree.
  void ForgetBranch(const velDiskImageFile& entry);
  // Called by EntryData's constructor.
  void RegisterEntryData(EntryDataBase& table) { m_entryData.push_back(&table); }

  // Extraction into a folder of the real file system. Names are "\"-separated paths
  // below base (a bare child name is matched first, so names holding "\" work);
  // ".." is passed over. prompt false replaces existing files silently. True when
  // everything reached was extracted or deliberately left alone.
  bool ExtractNames(const std::vector<std::u16string>& names, const std::string& destination, bool prompt,
                    velDiskImageFile* base, std::uint8_t flags);
  bool ExtractBranch(velDiskImageFile* entry, const std::string& destination, bool prompt, velDiskImageFile* base,
                     std::uint8_t flags);
  bool ExtractAll(const std::string& destination, std::uint8_t flags);
  // The recursive worker, on an entry held rather than found again by its path.
  bool ExtractEntry(velDiskImageFile* entry, const std::string& destination, OverwriteAnswer& answer,
                    std::uint8_t flags, velDiskImageFile* base);
  // Entries each taken relative to its own parent, as one extraction: a name
  // written earlier in the call is never replaced or taken for an existing file.
  bool ExtractEntries(const std::vector<velDiskImageFile*>& entries, const std::string& destination,
                      OverwriteAnswer& answer, std::uint8_t flags);

  bool HasStream() const { return m_source != nullptr; }
  // What the image is read from (the file, or Container), or null with none open.
  velByteSource* Source() const { return m_source.get(); }
  // Between these, small reads of file data go through a window of the image file
  // kept from one read to the next (writers lay the files of a folder one after
  // another), which saves a system call for most small files. Extraction brackets
  // its work with them; outside, every read sees the file as it is now.
  void BeginReadAhead();
  void EndReadAhead();

protected:
  void CloseStream();
  // Moves size bytes of the image file, from offset, into the stream inside the
  // kernel as far as the stream takes them so (see velOutputStream::CopyFrom).
  // Runs below kKernelCopyMinimum bytes are left to the read/write path, which costs
  // a small file fewer system calls.
  std::int64_t CopyFileRun(velOutputStream& stream, std::int64_t offset, std::uint64_t size);
  static constexpr std::uint64_t kKernelCopyMinimum = 1 << 18;
  // The piece a read/write copy moves at a time: 256 KiB stays in the processor's
  // cache between the read and the write; a 1 MiB buffer copied 2 GiB in twice
  // the time on ext4.
  static constexpr std::size_t kCopyPiece = 1 << 18;
  // Copies one run of consecutive bytes of the image file (clusters, an extent)
  // into the stream: moved by the kernel as far as the stream takes it so, the
  // rest read (through the read-ahead window) and written. False on a read or
  // write error.
  bool CopyRun(velOutputStream& stream, std::int64_t offset, std::size_t bytes);
  // The loading sequence of a reader that took up its volume: load begin, the boot
  // record and table stages (either may cancel), readTables then LoadTree. A table
  // too large to hold (std::bad_alloc) is damage: dropTables lets the reader free
  // what it holds, and the volume shows an unreadable, empty root.
  void LoadVolume(const std::function<void()>& readTables, const std::function<void()>& dropTables);
  // ReadFileAt, through the read-ahead window while one is open and size is small.
  std::int64_t ReadFileAhead(std::int64_t offset, void* buffer, std::size_t size);

  // Forgets the problems recorded for one part of the image.
  void ClearProblemsOf(std::string_view where);
  // A reader with trees beside Root (the name views of a CD) empties them here;
  // ClearTree calls it.
  virtual void ClearOtherTrees() {}

private:
  struct DamageMark {
    std::uint32_t Bits = 0;
    std::string Reason;
  };
  void ForgetEntry(const velDiskImageFile& entry);
  // Only damaged entries have a mark: the tree's walks look up nothing when it is empty.
  std::unordered_map<const velDiskImageFile*, DamageMark> m_marks;
  std::vector<TVolumeProblem> m_problems;
  std::vector<EntryDataBase*> m_entryData;
  std::vector<std::uint8_t> m_copyBuffer;  // CopyRun's bytes that the kernel did not move
  std::shared_ptr<velByteSource> m_source;
  // The read-ahead windows: many small ones, since a reader's reads often alternate
  // between parts of the image (a folder's file entries and what they point to).
  struct AheadWindow {
    std::vector<std::uint8_t> Bytes;  // of the file from Start
    std::int64_t Start = 0;
    std::size_t Size = 0;    // bytes held
    std::uint64_t Used = 0;  // when last read from
  };
  bool m_readAhead = false;
  std::array<AheadWindow, 32> m_ahead;
  std::uint64_t m_aheadClock = 0;
  void ForgetReadAhead();
};

template <class T>
EntryData<T>::EntryData(velDiskImage& image) {
  image.RegisterEntryData(*this);
}

}  // namespace vel
