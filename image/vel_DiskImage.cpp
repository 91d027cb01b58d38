/*
 * Holds what the file system readers share: raw and sector reads from one byte source, the load
 * sequence, the bookkeeping of damage, and the copying of data runs to a stream. Open picks the
 * source. A load then goes LoadVolume, the reader's tables, LoadTree, the reader's LoadRoot,
 * sorting, CheckTree and MarkContainerDamage. Damage marks, CaptureLoss and the registered tables
 * are keyed by an entry's address, so they must be emptied together with the entries. File data
 * goes through CopyRun, which tries the kernel first and then reads through a few cached windows.
 */
#include "image/vel_DiskImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "image/DamageReport.h"

namespace vel {

// Root has to exist before Clear runs, since ClearTree dereferences it. The call is qualified
// because a constructor cannot reach a derived reader's Clear.
velDiskImage::velDiskImage() : Root(std::make_unique<velDiskImageFile>()) { velDiskImage::Clear(); }

velDiskImage::~velDiskImage() { CloseStream(); }

velDiskImageFile* velDiskImage::GetRoot() { return Root.get(); }

namespace {

// A read-ahead window, the part of it kept before the read that missed it, and
// the largest read served from it (one that always fits in the window it misses
// into). The files of one folder need not lie in the order they are read (a FAT
// image filled in the order of the source's folder), so a window reaching back a
// little serves most of a folder from one read. Many small windows rather than a
// few large ones: NTFS places a folder's small files apart, and a UDF folder's file
// entries lie scattered over a few megabytes, so most misses open a place of their
// own; 32 windows of 64 KiB read a fifth of the bytes four of 512 KiB did there,
// and serve sequential files (a CD, FAT) as fast.
constexpr std::size_t kAheadWindow = 1 << 16;
// A window missed at offset 100000 starts at 83616 and runs to 149152. The largest read, 49152
// bytes, then ends exactly at the window's end, so a read that opens a window fits inside it.
constexpr std::int64_t kAheadBehind = 1 << 14;
constexpr std::size_t kAheadLargest = kAheadWindow - std::size_t(kAheadBehind);

}  // namespace

// The windows hold bytes of the source being dropped; kept, they would answer reads of the next
// one with old data.
void velDiskImage::CloseStream() {
  m_source.reset();
  ForgetReadAhead();
}

// Size 0 alone makes a window unusable. Its buffer stays allocated for the next fill, and its old
// Used value no longer counts.
void velDiskImage::ForgetReadAhead() {
  for (AheadWindow& w : m_ahead) w.Size = 0;
}

void velDiskImage::BeginReadAhead() {
  m_readAhead = true;
  ForgetReadAhead();
}

void velDiskImage::EndReadAhead() {
  m_readAhead = false;
  for (AheadWindow& w : m_ahead) {
    w.Size = 0;
    // Swapping with an empty vector frees the memory, where clear() would keep the capacity of all
    // the windows.
    std::vector<std::uint8_t>().swap(w.Bytes);
  }
}

// Serves a small read from a window that holds all of it, or fills one window around the offset
// and serves it from there. The result keeps to ReadFileAt's contract: the count of bytes read
// with the rest zeroed, or -1.
std::int64_t velDiskImage::ReadFileAhead(std::int64_t offset, void* buffer, std::size_t size) {
  // Offsets come from the image: one too large for the window's arithmetic goes the plain way.
  if (!m_readAhead || size > kAheadLargest || offset < 0 ||
      offset > std::numeric_limits<std::int64_t>::max() - std::int64_t(kAheadWindow))
    return ReadFileAt(offset, buffer, size);
  const std::int64_t end = offset + std::int64_t(size);
  AheadWindow* window = nullptr;
  for (AheadWindow& w : m_ahead)
    if (w.Size > 0 && offset >= w.Start && end <= w.Start + std::int64_t(w.Size)) {
      window = &w;
      break;
    }
  if (!window) {
    // The window read from longest ago (an empty one first) takes the new part.
    window = &*std::min_element(m_ahead.begin(), m_ahead.end(), [](const AheadWindow& a, const AheadWindow& b) {
      // Empty windows compare as 0 and a used one as at least 1, because the clock is raised
      // before it is stored. Memory for another window is therefore taken only while the filled
      // ones miss.
      return (a.Size > 0 ? a.Used : 0) < (b.Size > 0 ? b.Used : 0);
    });
    window->Bytes.resize(kAheadWindow);
    // Near the start of the file the window begins at 0, so less than kAheadBehind lies before the
    // offset.
    const std::int64_t start = std::max<std::int64_t>(0, offset - kAheadBehind);
    const std::int64_t n = ReadFileAt(start, window->Bytes.data(), kAheadWindow);
    window->Start = start;
    window->Size = n < 0 ? 0 : std::size_t(n);
    // The wide read may have failed on bytes nobody asked for, so the exact range is tried by
    // itself and its result is the answer. The window was left empty and is the first to be taken
    // again.
    if (n < 0) return ReadFileAt(offset, buffer, size);
  }
  window->Used = ++m_aheadClock;
  const std::size_t from = std::size_t(offset - window->Start);
  // Less only at the end of the file, none beyond it.
  const std::size_t have = from >= window->Size ? 0 : std::min(size, window->Size - from);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memcpy(out, window->Bytes.data() + from, have);
  std::memset(out + have, 0, size - have);
  return std::int64_t(have);
}

// Returning 0 is not an error: it tells CopyRun that nothing was moved and all bytes are still to
// be read and written. That is the answer for a source without a descriptor and for a short run.
std::int64_t velDiskImage::CopyFileRun(velOutputStream& stream, std::int64_t offset, std::uint64_t size) {
  const int fd = m_source ? m_source->Fd() : -1;
  return fd < 0 || size < kKernelCopyMinimum ? 0 : stream.CopyFrom(fd, offset, size);
}

// Resets what describes one opened volume. Container, its layers, PreferredNameView and the event
// handlers stay, so that the same object can be opened again.
void velDiskImage::Clear() {
  FileName.clear();
  CloseStream();
  ClearTree();
  m_problems.clear();
  MediaKind = DriveNone;
  FormatName.clear();
  FileSystemName.clear();
  VolumeLabel.clear();
  DataOffset = 0;
  SectorSize = 0;
  SectorsPerBlock = 1;
  SectorCount = 0;
  FileSize = 0;
  Partitions.clear();
  CurrentPartition = 0;
  IsOpen = OpenFailed = Aborted = RootUnreadable = NoFileSystem = false;
}

// From here on come the defaults that readers override. True from CheckEntry means damaged, so a
// reader must override it for its named entries to count as sound.
bool velDiskImage::CheckEntry(velDiskImageFile&) { return true; }
bool velDiskImage::ExtractToStream(velDiskImageFile&, velOutputStream&) { return false; }
bool velDiskImage::IsBlockReadable(std::int64_t) { return false; }
void velDiskImage::LoadFolder(velDiskImageFile&) {}
void velDiskImage::LoadRoot() {}
std::string velDiskImage::GetFileSystemName() { return {}; }
std::int64_t velDiskImage::BlockOffset(std::int64_t) { return 0; }
std::string_view velDiskImage::CompressionOf(const velDiskImageFile&) const { return {}; }

void velDiskImage::Open(const std::string& fileName) {
  ClearTree();
  CloseStream();
  FileName = fileName;
  // An image found in a container reads the virtual disk; fileName is then only the name kept in
  // FileName.
  m_source = Container ? Container : OpenFileSource(fileName);
  if (!m_source) {
    OpenFailed = true;
    if (OnOpenError) OnOpenError(*this, CannotOpen);
    IsOpen = false;
    return;
  }
  FileSize = m_source->Size();
  IsOpen = true;
}

// Aborted is reset before the first stage event, and the handler writes its answer straight into
// it; a reader learns of it at its next StageCancelled. MarkContainerDamage comes after CheckTree
// because CheckBranch assigns Damaged anew for each entry.
void velDiskImage::LoadTree() {
  RaiseLoadBegin(FileName, MediaKind, false);
  Aborted = false;
  RaiseLoadStage(Aborted, StageAllocationTable, nullptr);
  CaptureLoss.clear();
  LoadRoot();
  RaiseLoadStage(Aborted, StageSorting, nullptr);
  GetRoot()->SortTree();
  CheckTree();
  MarkContainerDamage();
  RaiseLoadEnd();
}

void velDiskImage::RaiseLoadBegin(const std::string& fileName, TDriveKind kind, bool reload) {
  // LoadVolume begins the load and LoadTree begins it again inside; the handler hears only the
  // first.
  if (Loading) return;
  Loading = true;
  if (OnLoadBegin) OnLoadBegin(*this, fileName, kind, reload);
}

void velDiskImage::RaiseLoadStage(bool& abort, LoadStage stage, velDiskImageFile* folder) {
  if (OnLoadStage) OnLoadStage(*this, abort, stage, folder);
}

// A stop is remembered in Aborted, so once one call has returned true the later ones do too, and
// nested folder walks unwind without asking the handler for a second yes.
bool velDiskImage::StageCancelled(LoadStage stage, velDiskImageFile* folder) {
  bool abort = false;
  RaiseLoadStage(abort, stage, folder);
  if (!abort && !Aborted) return false;
  GetRoot()->Incomplete = true;
  Aborted = true;
  return true;
}

void velDiskImage::RaiseLoadEnd() {
  if (OnLoadEnd) OnLoadEnd(*this);
  // Cleared after the handler, so a load begun from within OnLoadEnd raises no OnLoadBegin.
  Loading = false;
}

bool velDiskImage::RaiseExtractNotify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value) {
  bool abort = false;
  if (OnExtractNotify) OnExtractNotify(*this, kind, path, value, abort);
  return abort;
}

void velDiskImage::MarkContainerDamage() {
  // The containers' own problems join the volume's, once however often the tree loads.
  for (const auto& layer : ContainerLayers) {
    ClearProblemsOf(layer->Format());
    for (const std::string& problem : layer->Problems()) AddProblem(problem, layer->Format(), {});
  }
  auto* disk = dynamic_cast<velContainerDisk*>(m_source.get());
  if (!disk) return;
  std::vector<TByteRange> damaged;
  for (const ContainerRange& r : disk->UnreadableRanges()) damaged.push_back({r.Start, r.Size});
  if (damaged.empty()) return;
  const TDamageReport report = ReportDamage(*this, std::move(damaged));
  for (const TDamageHit& hit : report.Hits) {
    // Only entries that lose bytes of their own data are marked; the reason is taken from the
    // first damaged range.
    if (!hit.Entry || hit.Risk < TAreaRisk::Lost || hit.DataBytes <= 0 || hit.Ranges.empty()) continue;
    auto* entry = const_cast<velDiskImageFile*>(hit.Entry);  // an entry of this image's own tree
    std::string reason = disk->UnreadableReason(hit.Ranges.front().Start, hit.Ranges.front().Size);
    MarkDamaged(
        *entry, DamageContainerSectors,
        reason.empty() ? "its data lies on sectors the container cannot give" : "its data cannot be read: " + reason);
    // CheckTree has already run, so the folders above are flagged here. They get no mark of their
    // own, which keeps HasOwnDamage false for a folder that merely holds the damaged file.
    for (velDiskImageFile* up = entry->Parent; up; up = up->Parent) {
      up->Damaged = true;
      up->DamageFlags |= DamageFolder;
    }
  }
}

void velDiskImage::CheckTree() { CheckBranch(*GetRoot()); }

// Works from the leaves up: a folder is damaged by its own check, by a mark or by a damaged child.
// Nameless entries never reach CheckEntry; of these the root is judged by RootUnreadable.
bool velDiskImage::CheckBranch(velDiskImageFile& entry) {
  bool damaged = entry.Name.empty() ? &entry == GetRoot() && RootUnreadable : CheckEntry(entry);
  if (!m_marks.empty()) {
    if (const auto it = m_marks.find(&entry); it != m_marks.end()) {
      entry.DamageFlags |= it->second.Bits;
      damaged = true;
    }
  }
  if (entry.IsFolder()) {
    for (int i = 0; i < entry.Count(); ++i) {
      velDiskImageFile& child = *entry.Items(i);
      // Called for every child, even after damage was found, because the call also sets the
      // child's own flags.
      CheckBranch(child);
      damaged = damaged || child.Damaged;
    }
  }
  entry.Damaged = damaged;
  if (damaged && entry.IsFolder()) entry.DamageFlags |= DamageFolder;
  return damaged;
}

// When the kernel moves nothing, a run of 600000 bytes goes in pieces of 262144, 262144 and 75712.
// A kernel copy that stopped early is continued from the byte it reached. A short read is no error
// here: the missing bytes are written as zeros, and only -1 stops the copy.
bool velDiskImage::CopyRun(velOutputStream& stream, std::int64_t offset, std::size_t bytes) {
  const std::int64_t moved = CopyFileRun(stream, offset, bytes);
  if (moved < 0) return false;
  // The rest in pieces that stay in the processor's cache between the read and the write.
  for (std::size_t done = std::size_t(moved); done < bytes;) {
    const std::size_t n = std::min(bytes - done, kCopyPiece);
    if (m_copyBuffer.size() < n) m_copyBuffer.resize(n);
    if (ReadFileAhead(offset + std::int64_t(done), m_copyBuffer.data(), n) < 0 || !stream.Write(m_copyBuffer.data(), n))
      return false;
    done += n;
  }
  return true;
}

void velDiskImage::LoadVolume(const std::function<void()>& readTables, const std::function<void()>& dropTables) {
  RaiseLoadBegin(FileName, MediaKind, false);
  for (const LoadStage stage : {StageBootRecord, StageAllocationTable}) {
    if (StageCancelled(stage, nullptr)) {
      RaiseLoadEnd();
      return;
    }
  }
  try {
    readTables();
    LoadTree();
  } catch (const std::bad_alloc&) {
    // An image whose tables cannot be held is damaged, not a reason to stop.
    if (dropTables) dropTables();
    // Clearing comes before MarkDamaged, as ClearTree would also drop the new mark. What LoadRoot
    // had added before memory ran out goes with it.
    ClearTree();
    Root->Attributes = AttrFolder;
    RootUnreadable = true;
    MarkDamaged(*Root, DamageFolder, "the volume's tables are too large to hold in memory");
    RaiseLoadEnd();
  }
}

namespace {

// The sentence of each damage bit, for entries damaged without a recorded reason.
constexpr std::pair<std::uint32_t, std::string_view> kBitReasons[] = {
    {DamageStartBeyondImage, "starts beyond the end of the image"},
    {DamageEndBeyondImage, "ends beyond the end of the image"},
    {DamageDataBeyondImage, "has data beyond the end of the image"},
    {DamageBrokenChain, "its cluster chain is broken"},
    {DamageName, "its stored name was too long and has been cut"},
    {DamageCompressed, "its compressed data cannot be read"},
    {DamageCaptureSectors, "sectors of its data could not be read in the capture"},
    {DamageContainerSectors, "sectors of its data cannot be read from the container holding the disk"},
    {DamageFolder, "holds damaged entries"},
};

}  // namespace

// Bits add up over several calls, while the first non-empty reason stays. The mark outlives
// CheckBranch, which reads it back on each later check.
void velDiskImage::MarkDamaged(velDiskImageFile& entry, std::uint32_t bits, std::string_view reason) {
  DamageMark& mark = m_marks[&entry];
  mark.Bits |= bits;
  if (mark.Reason.empty()) mark.Reason = reason;
  entry.DamageFlags |= bits;
  entry.Damaged = true;
}

// The text belongs to the entry's mark or to a constant, so a view of a mark's reason is valid
// only until the mark is erased. Among the bits the order of kBitReasons decides: an entry that
// ends beyond the image and also holds damaged entries reports the former.
std::string_view velDiskImage::DamageReason(const velDiskImageFile& entry) const {
  if (const std::string_view marked = MarkedReason(entry); !marked.empty()) return marked;
  if (!entry.Damaged) return {};
  for (const auto& [bit, text] : kBitReasons)
    if (entry.DamageFlags & bit) return text;
  if (&entry == Root.get() && RootUnreadable) return "the root folder cannot be read";
  return {};
}

std::uint32_t velDiskImage::MarkedDamage(const velDiskImageFile& entry) const {
  const auto it = m_marks.find(&entry);
  return it == m_marks.end() ? 0 : it->second.Bits;
}

std::string_view velDiskImage::MarkedReason(const velDiskImageFile& entry) const {
  const auto it = m_marks.find(&entry);
  return it == m_marks.end() ? std::string_view() : std::string_view(it->second.Reason);
}

bool velDiskImage::HasOwnDamage(const velDiskImageFile& entry) const {
  // A mark counts even when its only bit is DamageFolder, as for the root LoadVolume marks when
  // memory runs out.
  return entry.Damaged && ((entry.DamageFlags & ~std::uint32_t(DamageFolder)) != 0 || m_marks.contains(&entry));
}

// Equal problems are not merged, and ClearTree leaves them in place. Code that can run more than
// once calls ClearProblemsOf first.
void velDiskImage::AddProblem(std::string what, std::string where, std::string why) {
  m_problems.push_back({std::move(what), std::move(where), std::move(why)});
}

std::vector<TVolumeProblem> velDiskImage::ProblemsOf(std::string_view where) const {
  std::vector<TVolumeProblem> found;
  for (const TVolumeProblem& p : m_problems)
    if (p.Where == where) found.push_back(p);
  return found;
}

void velDiskImage::ClearProblemsOf(std::string_view where) {
  std::erase_if(m_problems, [where](const TVolumeProblem& p) { return p.Where == where; });
}

TFacts velDiskImage::Facts() const { return {}; }

// Addresses of destroyed entries can be given to new ones; a record left behind would then
// describe the wrong entry.
void velDiskImage::ClearTree() {
  Root->Clear();
  ClearOtherTrees();
  CaptureLoss.clear();
  m_marks.clear();
  for (EntryDataBase* table : m_entryData) table->Clear();
}

void velDiskImage::ForgetEntry(const velDiskImageFile& entry) {
  m_marks.erase(&entry);
  CaptureLoss.erase(&entry);
  for (EntryDataBase* table : m_entryData) table->EraseEntry(&entry);
}

// Must run while the branch still exists, since it walks the children to find their addresses.
void velDiskImage::ForgetBranch(const velDiskImageFile& entry) {
  // An explicit stack: a folder tree read from an image may be deep.
  std::vector<const velDiskImageFile*> pending = {&entry};
  while (!pending.empty()) {
    const velDiskImageFile* e = pending.back();
    pending.pop_back();
    ForgetEntry(*e);
    if (e->IsFolder())
      for (int i = 0; i < e->Count(); ++i) pending.push_back(e->Items(i));
  }
}

std::int64_t velDiskImage::OffsetToSector(std::int64_t offset) const {
  // Rounds down to the sector the offset falls in: with DataOffset 16 and a stride of 2352, offset
  // 4800 gives 4784 / 2352, sector 2. A stride of 0 would divide by zero.
  return SectorStride == 0 ? 0 : (offset - DataOffset) / SectorStride;
}

bool velDiskImage::IsSectorReadable(std::int64_t sector) const {
  if (sector < 0 || sector >= SectorCount) return false;
  const std::int64_t offset = SectorOffset(sector);
  // The whole sector must lie in the file: with 512-byte sectors from offset 0 and 1300 bytes,
  // sector 1 ends at 1024 and is readable, sector 2 would end at 1536 and is not.
  return offset >= 0 && offset + std::int64_t(SectorSize) <= FileSize;
}

std::int64_t velDiskImage::ReadFileAt(std::int64_t offset, void* buffer, std::size_t size) {
  if (!m_source) {
    std::memset(buffer, 0, size);
    return -1;
  }
  return m_source->ReadAt(offset, buffer, size);
}

// Fills what it can before it reports failure: 5 sectors from 98 of a volume of 100 give 2 sectors
// of data, 3 of zeros, and false. With no source, no count or no sector size the buffer is not
// touched.
bool velDiskImage::ReadSectors(void* buffer, std::int64_t count, std::int64_t first) {
  if (!m_source || count <= 0 || SectorSize == 0) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t readable = 0;
  while (readable < count && IsSectorReadable(first + readable)) ++readable;
  std::memset(out + readable * SectorSize, 0, std::size_t(count - readable) * SectorSize);
  if (SectorStride == SectorSize && readable > 0) {
    // Back-to-back sectors come in with one read.
    const std::size_t bytes = std::size_t(readable) * SectorSize;
    if (ReadFileAt(SectorOffset(first), out, bytes) != std::int64_t(bytes)) return false;
  } else {
    // With other bytes between the sectors' data, each sector is read by itself so that those
    // bytes stay out of the buffer.
    for (std::int64_t k = 0; k < readable; ++k)
      if (ReadFileAt(SectorOffset(first + k), out + k * SectorSize, SectorSize) != SectorSize) return false;
  }
  return readable == count;
}

bool velDiskImage::ReadBlock(void* buffer, std::int64_t block) {
  // A block is fetched with one read, so several sectors with gaps between them are refused; the
  // gaps would land in the data.
  if (!m_source || !IsBlockReadable(block) || (SectorStride != SectorSize && SectorsPerBlock != 1)) return false;
  const std::size_t bytes = std::size_t(SectorsPerBlock) * SectorSize;
  return ReadFileAt(BlockOffset(block), buffer, bytes) >= 0;
}

std::vector<NameView> velDiskImage::NameViews() const { return {}; }

std::string velDiskImage::CurrentNameView() const { return {}; }

bool velDiskImage::SelectNameView(std::string_view) { return false; }

bool velDiskImage::HasNameView(std::string_view id) const {
  for (const NameView& v : NameViews())
    if (id == v.Id) return true;
  return false;
}

std::optional<NameView> velDiskImage::CurrentNameViewEntry() const {
  const std::string current = CurrentNameView();
  for (const NameView& v : NameViews())
    if (current == v.Id) return v;
  return std::nullopt;
}

}  // namespace vel
