// Opening a CD image: the volume descriptor set, the El Torito boot catalog, the
// sector geometry and the choice between the three views.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/ByteReader.h"
#include "common/Text.h"
#include "image/FileFormats.h"
#include "image/ReaderRegistry.h"
#include "iso/vel_DiskImageIso.h"

namespace vel {
namespace {

// Recognises an ISO 9660 volume, keeps the descriptors found in it and switches between its
// directory trees. Open scans the descriptor sectors of the session, gives up with a cleared image
// when no primary descriptor was accepted, and otherwise selects a view. SelectView takes block
// size, volume size and label from that view's descriptor and loads its tree on first use; later
// switches reuse the tree. View selection has to come after the scan, the Joliet byte swap and the
// Rock Ridge probe, because it relies on their flags and on the swapped text. Block positions
// become file positions through VolumeToFile, which allows for sectors that take more than 2048
// bytes in the file.
constexpr std::int64_t kFirstDescriptor = kFirstDescriptorSector;
constexpr std::int64_t kScanSectors = 271;  // the scan looks at sectors 16 to 270
constexpr std::uint32_t kUserBytes = kIsoSectorBytes;

bool HasStandardId(const IsoDescriptor& d) {
  return ReadChars<vd::StandardId, 5>(d) == "CD001" && ReadU8<vd::Version>(d) == 1;
}

// Tests the half-open range from..to, so an empty range passes. Callers that permit a single value
// pass it as both a and b. The range must lie within the descriptor, since nothing is clipped
// here.
bool AllBytes(const IsoDescriptor& d, std::size_t from, std::size_t to, std::uint8_t a, std::uint8_t b) {
  return std::all_of(d.begin() + std::ptrdiff_t(from), d.begin() + std::ptrdiff_t(to),
                     [&](std::uint8_t x) { return x == a || x == b; });
}

}  // namespace

// Numbers in a descriptor are stored twice, little-endian and then big-endian, so comparing the
// two halves weeds out sectors that merely carry the right identifier. The block size has one
// exception: 2048 with an empty big-endian half is accepted too. The reserved tail may hold zeros
// or blanks.
bool IsPrimaryVolumeDescriptor(const IsoDescriptor& d) {
  const std::uint16_t blockLE = ReadLE16<vd::LogicalBlockSize>(d);
  const std::uint16_t blockBE = ReadBE16<vd::LogicalBlockSize + 2>(d);
  return ReadU8<vd::Type>(d) == vd::TypePrimary && HasStandardId(d) &&
         AllBytes(d, vd::Unused72, vd::Unused72 + 8, 0, 0) &&
         AllBytes(d, vd::UnusedEscapeTail, vd::EscapeSequences + vd::EscapeWidth, 0, 0) &&
         AllBytes(d, vd::ReservedTail, d.size(), 0x00, 0x20) &&
         ReadLE32<vd::VolumeSpaceSize>(d) == ReadBE32<vd::VolumeSpaceSize + 4>(d) &&
         (blockLE == blockBE || (blockLE == 2048 && blockBE == 0)) &&
         ReadLE32<vd::PathTableSize>(d) == ReadBE32<vd::PathTableSize + 4>(d);
}

// The decision rests on the type, the standard identifier and a volume set size of 1 in both byte
// orders; the text fields play no part, so it gives the same answer before and after
// SwapJolietText.
bool IsJolietDescriptor(const IsoDescriptor& d) {
  return ReadU8<vd::Type>(d) == vd::TypeSupplementary && HasStandardId(d) && ReadLE16<vd::VolumeSetSize>(d) == 1 &&
         ReadBE16<vd::VolumeSetSize + 2>(d) == 1;
}

bool IsElToritoBootRecord(const IsoDescriptor& d) {
  static constexpr char kElTorito[] = "EL TORITO SPECIFICATION";
  // Leaves out the terminating zero of the literal, giving 23 characters; the rest of the
  // identifier field must then be zero.
  constexpr std::size_t kLen = sizeof kElTorito - 1;
  return ReadU8<vd::Type>(d) == vd::TypeBootRecord && HasStandardId(d) &&
         ReadChars<vd::BootSystemId, kLen>(d) == std::string_view(kElTorito, kLen) &&
         AllBytes(d, vd::BootSystemId + kLen, vd::BootSystemId + vd::BootSystemIdWidth, 0, 0) &&
         AllBytes(d, vd::BootRecordTail, d.size(), 0, 0);
}

// Reads 2 * units bytes, which the caller must have checked to exist. Zeros are kept as characters
// here; cutting the text is left to the caller.
std::u16string JolietUnits(const std::uint8_t* bytes, std::size_t units, bool bigEndian) {
  std::u16string text(units, u'\0');
  if (bigEndian)
    for (std::size_t u = 0; u < units; ++u) text[u] = char16_t(BE16(bytes + 2 * u));
  else
    for (std::size_t u = 0; u < units; ++u) text[u] = char16_t(LE16(bytes + 2 * u));
  return text;
}

// Expects little-endian text, so for the Joliet descriptor it may run only after SwapJolietText.
std::u16string JolietField(const IsoDescriptor& d, std::size_t offset, std::size_t units) {
  // Limits the count to what the descriptor still holds: an offset 8 bytes before its end yields
  // at most 4 units, and one past the end yields none.
  units = std::min(units, (d.size() - std::min(offset, d.size())) / 2);
  std::u16string text = JolietUnits(d.data() + std::min(offset, d.size()), units, false);
  if (const std::size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
  return text;
}

// Returns true as soon as the validation entry is sound, even if the entry after it is missing or
// of an unknown kind; EntryState then keeps its default. On false, info has been reset and holds
// nothing from the catalog.
bool ParseBootCatalog(const std::uint8_t* catalog, std::size_t size, tqElToritoInfo& info) {
  info = {};
  const ByteView v(catalog, size);
  const auto validation = v.Sub(0, bc::EntrySize);
  if (!validation) return false;
  const ByteView e = *validation;
  // The 16-bit words of a valid entry add up to zero modulo 65536, for example 0xFFF0 + 0x0010 =
  // 0x10000. The sum is kept in 32 bits and masked afterwards.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bc::EntrySize; i += 2) sum += *e.LE16At(i);
  if (*e.U8(bc::HeaderId) != 1 || *e.LE16At(bc::Reserved) != 0 || (sum & 0xFFFF) != 0 || *e.U8(bc::Key55) != 0x55 ||
      *e.U8(bc::KeyAA) != 0xAA)
    return false;
  info.Platform = *e.U8(bc::PlatformId);
  info.Developer.assign(e.Chars(bc::IdString, bc::IdStringWidth));
  const auto indicator = v.U8(bc::EntrySize + bc::BootIndicator);
  if (!indicator) return true;
  // A section header directly after the validation entry means there is no initial entry to
  // decode, which -1 records; 1 means the fields below were filled from one.
  if (*indicator == bc::SectionHeader || *indicator == bc::LastSectionHeader) {
    info.EntryState = -1;
  } else if (*indicator == bc::NotBootable || *indicator == bc::Bootable) {
    const auto initial = v.Sub(bc::EntrySize, bc::InitialEntryUsed);
    if (!initial) return true;
    info.EntryState = 1;
    info.MediaType = *initial->U8(bc::MediaType);
    info.LoadSegment = *initial->LE16At(bc::LoadSegment);
    info.SystemType = *initial->U8(bc::SystemType);
    info.BootSectorCount = *initial->LE16At(bc::SectorCount);
  }
  return true;
}

velDiskImageIso::velDiskImageIso()
    : JolietRoot(std::make_unique<velDiskImageFile>()),
      IsoRoot(std::make_unique<velDiskImageFile>()),
      RockRidgeRoot(std::make_unique<velDiskImageFile>()),
      TracksRoot(std::make_unique<velDiskImageFile>()) {
  SectorStride = kUserBytes;
  // Qualified because virtual dispatch would not reach a derived class from a constructor anyway.
  velDiskImageIso::Clear();
}

velDiskImageIso::~velDiskImageIso() = default;

// Takes the offset in bytes and assumes plain 2048-byte sectors, so the descriptor is looked for
// 16 * 2048 = 32768 bytes further on. A short read counts as no match, and an empty result means
// not recognised.
std::string ProbeIso(const ImageBytesReader& read, std::int64_t offset) {
  IsoDescriptor d{};
  if (read(offset + kFirstDescriptor * kUserBytes, d.data(), d.size()) != std::int64_t(d.size())) return {};
  return IsPrimaryVolumeDescriptor(d) ? "ISO-9660" : "";
}

void RegisterIsoReader() {
  RegisterReader(FileSystemCd, [] { return std::unique_ptr<velDiskImage>(std::make_unique<velDiskImageIso>()); });
  RegisterContentProbe(FileSystemCd, ProbeIso);
}

bool velDiskImageIso::HoldsFileSystem() const { return IsOpen && HasPrimary; }

std::string velDiskImageIso::ProbeFileSystemAt(std::int64_t offset) {
  return ProbeIso([this](std::int64_t at, void* out, std::size_t size) { return ReadFileAt(at, out, size); }, offset);
}

// Follows View, so a caller that switches views has to set View before asking for the root.
velDiskImageFile* velDiskImageIso::GetRoot() {
  switch (View) {
    case ViewIso9660: return IsoRoot.get();
    case ViewJoliet: return JolietRoot.get();
    case ViewRockRidge: return RockRidgeRoot.get();
    case ViewTracks: return TracksRoot.get();
    default: return Root.get();
  }
}

std::string velDiskImageIso::GetFileSystemName() {
  switch (View) {
    case ViewIso9660: return "ISO-9660";
    case ViewJoliet: return "Joliet Extension";
    case ViewRockRidge: return "RockRidge filesystem";
    default: return {};
  }
}

void velDiskImageIso::ClearOtherTrees() {
  // Null while the base constructor clears the image.
  for (auto* root : {&JolietRoot, &IsoRoot, &RockRidgeRoot, &TracksRoot})
    if (*root) (*root)->Clear();
}

void velDiskImageIso::Clear() {
  velDiskImage::Clear();
  m_tracks.Clear();
  DescriptorCount = 0;
  HasPrimary = HasJoliet = HasRockRidge = BootCatalogValid = HasBootRecord = false;
  Primary.fill(0);
  Joliet.fill(0);
  BootRecord.fill(0);
  ElTorito = {};
  View = ViewNone;
  SessionStart = 0;
  m_suspSkip = 0;
  // Keeps block arithmetic usable before a view is chosen; SelectView replaces it with the size
  // from the descriptor.
  m_blockBytes = kUserBytes;
  m_zisofsCount = {};
  m_zisofsExtents.clear();
  m_zisofsScanned = false;
  m_parsedBlocks.clear();
  Stats = {};
  m_depth = 0;
}

// Logical blocks of 512, 1024 or 2048 bytes are honoured; any other size recorded
// in a descriptor cannot describe a real volume and is read as 2048.
std::uint32_t velDiskImageIso::BlockBytes() const { return m_blockBytes; }

// A position in the volume's user data: each whole 2048 bytes is one sector of
// SectorStride bytes in the file, whose user data starts DataOffset into it.
std::int64_t velDiskImageIso::VolumeToFile(std::int64_t volumeOffset) const {
  // With a stride of 2352 and a DataOffset of 16, volume offset 5000 lies 904 bytes into sector 2,
  // giving 2 * 2352 + 16 + 904 = 5624.
  return (volumeOffset / kUserBytes) * std::int64_t(SectorStride) + DataOffset + volumeOffset % kUserBytes;
}

std::int64_t velDiskImageIso::BlockOffset(std::int64_t block) {
  return VolumeToFile(block * std::int64_t(BlockBytes()));
}

// The block must lie inside the volume and also wholly inside the file, which a truncated image
// may not satisfy. With 2048-byte plain sectors and a file of 1000000 bytes, block 488 starts at
// 999424 but ends at 1001472, so it is refused.
bool velDiskImageIso::IsBlockReadable(std::int64_t block) {
  if (block < 0 || block >= SectorCount) return false;
  const std::int64_t offset = BlockOffset(block);
  return offset >= 0 && offset + std::int64_t(BlockBytes()) <= FileSize;
}

// Fills out with count blocks starting at first and returns how many leading bytes count as read;
// the buffer must hold count * BlockBytes() bytes. A negative first block gives zeros and a result
// of 0.
std::uint64_t velDiskImageIso::ReadRun(std::uint8_t* out, std::int64_t first, std::uint64_t count, bool* unreadable) {
  const std::uint64_t total = count * BlockBytes();
  if (first < 0 || total == 0) {
    std::memset(out, 0, total);
    return 0;
  }
  const std::int64_t start = first * std::int64_t(BlockBytes());
  // Without extra bytes between sectors the run is contiguous in the file, so one read serves it.
  if (SectorStride == kUserBytes) {
    const std::int64_t n = ReadFileAhead(VolumeToFile(start), out, total);  // zero-fills what it could not read
    if (n < 0 && unreadable && Container) {
      *unreadable = true;
      // For an image inside a container, the failure is reported through the flag, while the
      // result tells how many of the wanted bytes lie within the file size.
      return std::uint64_t(std::clamp<std::int64_t>(FileSize - VolumeToFile(start), 0, std::int64_t(total)));
    }
    return n < 0 ? 0 : std::uint64_t(n);
  }
  // Zeroed in advance, so that every early return below leaves zeros after the bytes that were
  // read.
  std::memset(out, 0, total);
  // Raw sectors: read a run of whole sectors at once and keep the user bytes of each.
  constexpr std::uint64_t kRawChunk = 1 << 20;
  const std::uint64_t sectorsPerChunk = std::max<std::uint64_t>(1, kRawChunk / SectorStride);
  std::vector<std::uint8_t> raw;
  std::uint64_t done = 0;
  while (done < total) {
    const std::int64_t volumePos = start + std::int64_t(done);
    const std::uint64_t within = std::uint64_t(volumePos % kUserBytes);
    // Rounds up to whole sectors, counting the part skipped in the first. For 2048 bytes starting
    // 512 into a sector this is (512 + 2048 + 2047) / 2048 = 2 sectors, which supply 1536 and 512
    // bytes.
    const std::uint64_t sectors = std::min(sectorsPerChunk, (within + total - done + kUserBytes - 1) / kUserBytes);
    raw.resize(sectors * SectorStride);
    const std::int64_t n = ReadFileAt(VolumeToFile(volumePos - std::int64_t(within)), raw.data(), raw.size());
    if (n <= 0) return done;
    for (std::uint64_t s = 0; s < sectors && done < total; ++s) {
      const std::uint64_t from = s == 0 ? within : 0;
      const std::uint64_t take = std::min<std::uint64_t>(kUserBytes - from, total - done);
      const std::uint64_t rawPos = s * SectorStride + from;
      // A short read may end inside a sector or even before its user data; only the bytes that
      // arrived are copied, and the run stops there.
      const std::uint64_t have =
          std::uint64_t(n) > rawPos ? std::min<std::uint64_t>(take, std::uint64_t(n) - rawPos) : 0;
      std::memcpy(out + done, raw.data() + rawPos, have);
      done += have;
      if (have < take) return done;
    }
  }
  return done;
}

void velDiskImageIso::Open(const std::string& fileName) {
  ClearProblemsOf(kIsoPart);
  velDiskImage::Open(fileName);
  if (!IsOpen) return;
  RaiseLoadBegin(FileName, DriveCdRom, false);
  if (StageCancelled(StageBootRecord, nullptr)) {
    RaiseLoadEnd();
    return;
  }
  MediaKind = DriveCdRom;
  SectorSize = kUserBytes;
  const auto* disc = dynamic_cast<const velCdDataSource*>(Source());
  SessionStart = disc ? disc->FirstSector() : 0;
  // A provisional size that covers the scan range; SelectView replaces it with the size recorded
  // in the volume.
  SectorCount = SessionStart + kScanSectors;
  // A sector cannot take fewer bytes in the file than its user data: such a layout
  // comes only from a damaged or crafted file.
  if (SectorStride >= kUserBytes) ScanDescriptors();
  if (StageCancelled(StageAllocationTable, nullptr)) {
    RaiseLoadEnd();
    return;
  }
  if (!HasPrimary) {
    Clear();
    RaiseLoadEnd();
    return;
  }
  SectorsPerBlock = 1;
  // Done exactly once per opening, since a second swap would bring back the big-endian order.
  if (HasJoliet) SwapJolietText();
  ProbeRockRidge();
  FileSystemName = "ISO-9660";
  // SelectNameView returns false for an unknown or unavailable view, and then the richest
  // available one is taken: Joliet, then Rock Ridge, then plain ISO 9660.
  if (PreferredNameView.empty() || !SelectNameView(PreferredNameView))
    SelectView(HasJoliet ? ViewJoliet : HasRockRidge ? ViewRockRidge : ViewIso9660);
  if (HasRockRidge) FileSystemName += " / RockRidge filesystem";
  if (HasJoliet) FileSystemName += " / Joliet Extension";
  if (HasBootRecord) FileSystemName += " / El Torito Bootable";
}

void velDiskImageIso::ScanDescriptors() {
  IsoDescriptor sector{};
  std::int64_t i = SessionStart + kFirstDescriptor;
  for (;; ++i) {
    ReadSectors(sector.data(), 1, i);  // an unreadable sector stays zero
    switch (ReadU8<vd::Type>(sector)) {
      case vd::TypeBootRecord:
        HasBootRecord = IsElToritoBootRecord(sector);
        if (HasBootRecord) {
          BootRecord = sector;
          ReadBootCatalog();
        }
        break;
      case vd::TypePrimary:
        HasPrimary = IsPrimaryVolumeDescriptor(sector);
        if (HasPrimary) Primary = sector;
        break;
      case vd::TypeSupplementary:
        HasJoliet = IsJolietDescriptor(sector);
        if (HasJoliet) Joliet = sector;
        break;
      default: break;
    }
    if (ReadU8<vd::Type>(sector) == vd::TypeTerminator || i + 1 >= SessionStart + kScanSectors) break;
  }
  // Counts the sectors looked at, the terminator included: a terminator in sector 18 of a first
  // session gives 3, and a scan without one gives 255.
  DescriptorCount = std::int32_t(i + 1 - SessionStart - kFirstDescriptor);
}

void velDiskImageIso::ReadBootCatalog() {
  BootCatalogValid = false;
  ElTorito = {};
  const std::int64_t block = ReadLE32<vd::BootCatalogBlock>(BootRecord);
  std::array<std::uint8_t, 2 * bc::EntrySize> catalog{};
  // The catalog address counts 2048-byte sectors whatever the logical block size, which is not yet
  // known during the scan. A read that returns only the first entry is still enough to go on.
  const std::int64_t n = ReadFileAt(VolumeToFile(block * kUserBytes), catalog.data(), catalog.size());
  if (n < std::int64_t(bc::EntrySize)) {
    AddProblem("the El Torito boot catalog", kIsoPart, "lies beyond the end of the image");
    return;
  }
  tqElToritoInfo info;
  if (!ParseBootCatalog(catalog.data(), std::size_t(n), info)) {
    AddProblem("the El Torito boot catalog", kIsoPart, "fails the test of its validation entry");
    return;
  }
  BootCatalogValid = true;
  ElTorito = info;
}

// Joliet text fields are UCS-2 big-endian; they are kept little-endian.
void velDiskImageIso::SwapJolietText() {
  const auto swap = [&](std::size_t offset, std::size_t units) {
    for (std::size_t u = 0; u < units; ++u) std::swap(Joliet[offset + 2 * u], Joliet[offset + 2 * u + 1]);
  };
  swap(vd::SystemId, vd::SystemIdWidth / 2);
  swap(vd::VolumeId, vd::VolumeIdWidth / 2);
  swap(vd::CopyrightFileId, vd::FileIdWidth / 2);
  for (std::size_t offset : {vd::VolumeSetId, vd::PublisherId, vd::DataPreparerId, vd::ApplicationId})
    swap(offset, vd::LongIdWidth / 2);
}

namespace {

struct IsoView {
  const char* id;
  const char* caption;
  std::int32_t view;
};
// NameViews pairs these rows with its availability flags by index, so both must keep the same
// order.
constexpr IsoView kIsoViews[] = {{"iso9660", "&ISO-9660", velDiskImageIso::ViewIso9660},
                                 {"joliet", "&Joliet", velDiskImageIso::ViewJoliet},
                                 {"rockridge", "&RockRidge", velDiskImageIso::ViewRockRidge}};

}  // namespace

// The three volume views are listed even when the disc lacks them, marked as unavailable; the
// tracks row appears only when the source is a disc.
std::vector<NameView> velDiskImageIso::NameViews() const {
  const bool available[] = {HasPrimary, HasJoliet, HasRockRidge};
  std::vector<NameView> views;
  for (std::size_t i = 0; i < std::size(kIsoViews); ++i)
    views.push_back({kIsoViews[i].id, kIsoViews[i].caption, available[i], false});
  if (SourceDisc()) views.push_back({kTracksViewId, kTracksViewCaption, true, false});
  return views;
}

std::string velDiskImageIso::CurrentNameView() const {
  for (const IsoView& v : kIsoViews)
    if (View == v.view) return v.id;
  return View == ViewTracks ? kTracksViewId : "";
}

bool velDiskImageIso::SelectNameView(std::string_view id) {
  for (const IsoView& v : kIsoViews)
    if (id == v.id) return SelectView(v.view);
  return id == kTracksViewId && SelectView(ViewTracks);
}

// The tracks keep the volume's geometry: its sectors are still what the image holds.
bool velDiskImageIso::SelectTracksView() {
  const velCdDisc* disc = SourceDisc();
  if (!disc || !IsOpen) return false;
  View = ViewTracks;
  // A filled root is a folder, so the track list is built only on the first visit.
  if (!TracksRoot->IsFolder()) {
    m_tracks.Fill(dynamic_cast<const velCdDataSource*>(Source())->SharedDisc(), *TracksRoot);
    CheckTree();
  }
  RootUnreadable = false;
  return true;
}

// Returns false before changing anything if the view is unavailable, so the current view stays in
// force.
bool velDiskImageIso::SelectView(std::int32_t view) {
  if (view == ViewTracks) return SelectTracksView();
  const bool available = (view == ViewIso9660 && HasPrimary) || (view == ViewJoliet && HasJoliet) ||
                         (view == ViewRockRidge && HasRockRidge);
  if (!available || !IsOpen) return false;
  View = view;
  const IsoDescriptor& d = view == ViewJoliet ? Joliet : Primary;
  const std::uint16_t blockSize = ReadLE16<vd::LogicalBlockSize>(d);
  m_blockBytes = vd::UsableBlockSize(blockSize);
  SectorSize = m_blockBytes;
  // With a session starting at 11702, a recorded size of 5000 becomes 16702 below, while 20000 is
  // kept because it already reaches past the start.
  SectorCount = ReadLE32<vd::VolumeSpaceSize>(d);
  // A later session's volume may count its size from the session's start (what
  // genisoimage -C records) rather than from the disc's: its places lie beyond.
  if (SessionStart > 0 && SectorCount <= SessionStart) SectorCount += SessionStart;
  if (view == ViewJoliet) {
    // Cut at the first zero: some writers pad with zeros rather than blanks.
    VolumeLabel = Utf16ToUtf8(JolietField(d, vd::VolumeId, vd::VolumeIdWidth / 2));
  } else {
    // A field of nothing but padding gives an empty label: the search below finds nothing, npos +
    // 1 wraps to 0, and the whole text is erased.
    VolumeLabel = Utf16ToUtf8(Utf8OrOemToUtf16(ReadChars<vd::VolumeId, vd::VolumeIdWidth>(d)));
  }
  // The field is padded with blanks to 32 bytes (16 Joliet units): the label is
  // what stands before the padding, the same in every view. The descriptor rows
  // of the properties window keep the field as recorded.
  VolumeLabel.erase(VolumeLabel.find_last_not_of(std::string_view(" \0", 2)) + 1);
  velDiskImageFile* root = GetRoot();
  // The tree of a view visited before is kept, so only the descriptor values above are refreshed.
  if (!root->IsFolder()) {
    RaiseLoadBegin(FileName, MediaKind, true);
    // The zisofs marks belong to Rock Ridge entries, which Joliet directories do not carry, so
    // they are gathered separately before a Joliet tree is loaded.
    if (view == ViewJoliet && HasRockRidge && !m_zisofsScanned) ScanZisofsExtents();
    // Cleared after that scan, so nothing left by it or by another view's load carries over into
    // this one.
    m_parsedBlocks.clear();
    Stats = {};
    // The damage pass asks whether this view's root was read.
    RootUnreadable = false;
    LoadTree();
  }
  // Looked up again because a tree that was already loaded skips the block above, and the flag may
  // still describe the previous view.
  RootUnreadable = m_unreadableRoots.Contains(*root);
  return true;
}

}  // namespace vel
