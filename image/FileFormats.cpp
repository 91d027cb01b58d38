#include "image/FileFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/PartitionedImage.h"
#include "image/ReaderRegistry.h"

namespace vel {
namespace {

constexpr std::int64_t kPvdOffset = 32768;  // sector 16 of 2048-byte sectors
// Bounds where a "CD001" may start, not where reading stops: the scan reads four more bytes so
// that a match at the last position is whole.
constexpr std::int64_t kRawScanEnd = 40960;

// Type byte 1 and "CD001" of a primary volume descriptor at sector 16, counted from dataOffset.
constexpr std::array<FormatDescription::Pair, 10> CdSignature(std::int64_t dataOffset) {
  // The six pairs filled here leave the other four zeroed, so a row using this must give 6 as its
  // count. With dataOffset 307200 the type byte is expected at 339968.
  const std::int64_t p = dataOffset + kPvdOffset;
  return {{{p, 0x01}, {p + 1, 'C'}, {p + 2, 'D'}, {p + 3, '0'}, {p + 4, '0'}, {p + 5, '1'}}};
}

// The local static is built at first use, so a binder can be installed even during static
// initialisation elsewhere. Until one is set it is an empty function, which is why callers test it
// before calling.
ImageEventBinder& Binder() {
  static ImageEventBinder binder;
  return binder;
}

// Exactly size bytes at offset of the disk; false when they are not all there.
bool ReadExactly(velByteSource& disk, std::int64_t offset, std::uint8_t* out, std::size_t size) {
  if (offset < 0 || offset + std::int64_t(size) > disk.Size()) return false;
  return disk.ReadAt(offset, out, size) == std::int64_t(size);
}

}  // namespace

// The first matching row wins: a bootable CD image can also carry 55 AA at 510, so the CD rows
// stand before "Raw disk data". Offsets count from the start of the file, as in the DDI row, where
// 1790 is 1280 + 510.
const std::array<FormatDescription, 7> FormatTable = {{
    {"DDI-4  (DiskDupe Pro 3 v.7.0)", 3, 9216, {{{0, 0x49}, {1, 0x4D}, {10, 0x04}}}, FileSystemFat},
    {"DDI-3  (DiskDupe Pro 3 v 6.x)", 3, 4608, {{{0, 0x49}, {1, 0x4D}, {10, 0x03}}}, FileSystemFat},
    {"DDI (DiskDupe v 5.1)", 2, 1280, {{{1790, 0x55}, {1791, 0xAA}}}, FileSystemFat},
    {"Generic ISO image", 6, 0, CdSignature(0), FileSystemCd},
    {"Nero Burning ROM Image", 6, 307200, CdSignature(307200), FileSystemCd},
    {"Raw disk data", 2, 0, {{{510, 0x55}, {511, 0xAA}}}, FileSystemFat},
    {"DiskFactory32 floppy image",
     10,
     2048,
     {{{4, 0x44},
       {5, 0x69},
       {6, 0x73},
       {7, 0x6B},
       {8, 0x46},
       {9, 0x61},
       {10, 0x63},
       {11, 0x33},
       {12, 0x32},
       {13, 0x20}}},
     FileSystemFat},
}};

std::optional<FormatDescriptionEx> FindRawCdLayout(
    const std::function<bool(std::int64_t, std::uint8_t*, std::size_t)>& read, std::int64_t fileSize) {
  // Leaves room for all five characters at each tested position, so a short file causes no read
  // past its end.
  const std::int64_t end = std::min(kRawScanEnd, fileSize - 5);
  if (end <= kPvdOffset) return std::nullopt;
  // One read of the whole window, then a scan in memory.
  std::vector<std::uint8_t> window(std::size_t(end - kPvdOffset + 4));
  if (!read(kPvdOffset, window.data(), window.size())) return std::nullopt;
  std::int64_t first = -1, second = -1;
  for (std::int64_t p = kPvdOffset; p < end; ++p) {
    if (std::memcmp(window.data() + (p - kPvdOffset), "CD001", 5) != 0) continue;
    if (first == -1) {
      first = p - 1;
    } else {
      second = p - 1;
      break;
    }
  }
  // A single match gives no distance between sectors, so no layout can be derived from it.
  if (second == -1) return std::nullopt;
  FormatDescriptionEx ex;
  // Consecutive descriptors lie one sector apart. With "CD001" at 37649 and 40001, first is 37648,
  // the stride 2352 and DataOffset 37648 - 16 * 2352 = 16, the bytes ahead of the user data in
  // each sector.
  ex.RawSectorSize = std::uint32_t(second - first);
  ex.SectorSize = 2048;
  ex.Format.Description = ex.RawSectorSize != 2048 ? "Binary data CD Image" : "Generic ISO image";
  ex.Format.FileSystem = FileSystemCd;
  ex.Format.SignatureCount = 6;
  ex.Format.Signature = {
      {{first, 0x01}, {first + 1, 'C'}, {first + 2, 'D'}, {first + 3, '0'}, {first + 4, '0'}, {first + 5, '1'}}};
  ex.Format.DataOffset = first - 16 * std::int64_t(ex.RawSectorSize);
  return ex;
}

bool IsImageFileKind(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

DetectResult DetectContainer(const std::string& fileName, ContainerMatch& match) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return DetectResult::NotFound;
  if (S_ISDIR(st.st_mode)) return DetectResult::OpenFailed;  // a folder is no image file
  if (!IsImageFileKind(fileName)) return DetectResult::NotSupported;
  std::shared_ptr<velByteSource> file = OpenFileSource(fileName);
  if (!file) return DetectResult::OpenFailed;
  ContainerStack stack = OpenContainers(std::move(file), fileName);
  if (!stack.Disk) {
    match.Error = stack.Error;
    return stack.OpenFailed ? DetectResult::OpenFailed : DetectResult::NotSupported;
  }
  DetectResult found = DetectOnDisk(*stack.Disk, match);
  if (found == DetectResult::NotSupported && !stack.Layers.empty() && stack.Layers.back()->ReaderKind() != 0) {
    match.Description = stack.Layers.back()->ReaderFormat();
    match.FileSystem = stack.Layers.back()->ReaderKind();
    match.DataOffset = 0;
    match.SectorStride = 2048;
    match.Row = -1;
    found = DetectResult::Found;
  }
  if (found == DetectResult::NotSupported && !stack.Layers.empty()) {
    // Say what was found: the container opened, the disk inside is what is not known.
    std::uint8_t sector[512];
    const bool unreadable = stack.Disk->ReadAt(0, sector, sizeof sector) < 0;
    const std::string reason = unreadable ? stack.Disk->UnreadableReason(0, sizeof sector) : std::string();
    match.Error = fileName + ": " + stack.FormatName() + ": the disk inside " +
                  (unreadable ? "cannot be read at its start" + (reason.empty() ? "" : " (" + reason + ")")
                              : "holds no format Vellicor reads");
  }
  match.Disk = stack.Disk;
  match.ContainerFormat = stack.FormatName();
  match.Layers = std::move(stack.Layers);
  return found;
}

DetectResult DetectOnDisk(velByteSource& disk, ContainerMatch& match) {
  const std::int64_t size = disk.Size();
  if (size < 0) return DetectResult::NotSupported;
  for (std::size_t row = 0; row < FormatTable.size(); ++row) {
    const FormatDescription& f = FormatTable[row];
    bool matches = true;
    for (int i = 0; i < f.SignatureCount && matches; ++i) {
      std::uint8_t b = 0;
      matches = ReadExactly(disk, f.Signature[std::size_t(i)].offset, &b, 1) && b == f.Signature[std::size_t(i)].value;
    }
    if (matches) {
      match.Description = f.Description;
      match.FileSystem = f.FileSystem;
      match.DataOffset = f.DataOffset;
      match.SectorStride = f.FileSystem == FileSystemCd ? 2048u : 512u;
      match.Row = int(row);
      return DetectResult::Found;
    }
  }
  const auto reader = [&](std::int64_t offset, std::uint8_t* out, std::size_t n) {
    return ReadExactly(disk, offset, out, n);
  };
  // The UDF reader's own rule, for a volume of 2048-byte sectors at the start.
  const ImageBytesReader bytes = SourceReader(disk);
  if (ProbeContentAs(FileSystemUdf, bytes, 0) != FileSystemNone) {
    match.Description = "UDF image";
    match.FileSystem = FileSystemUdf;
    match.DataOffset = 0;
    match.SectorStride = 2048;
    match.Row = -1;
    return DetectResult::Found;
  }
  // A volume with no boot sector signature that a reader knows by its content
  // (ext2/3/4 leaves its first 1024 bytes to a boot loader).
  if (const std::uint8_t kind = ProbeContent(SourceReader(disk), 0); kind != FileSystemNone) {
    for (std::size_t row = 0; row < FormatTable.size(); ++row) {
      if (std::string_view(FormatTable[row].Description) != "Raw disk data") continue;
      match.Description = FormatTable[row].Description;
      match.FileSystem = kind;
      match.DataOffset = 0;
      match.SectorStride = 512;
      match.Row = int(row);
    }
    return DetectResult::Found;
  }
  const auto raw = FindRawCdLayout(reader, size);
  if (!raw) return DetectResult::NotSupported;
  match.Description = raw->Format.Description;
  match.FileSystem = raw->Format.FileSystem;
  match.DataOffset = raw->Format.DataOffset;
  match.SectorStride = raw->RawSectorSize;
  match.Row = -1;
  return DetectResult::Found;
}

// The image opened again, at the same place, by the reader whose probe recognises
// what lies at its DataOffset; null when no reader does.
static std::unique_ptr<velDiskImage> ReaderByContent(velDiskImage& image) {
  const std::uint8_t kind = ProbeContent(
      [&image](std::int64_t offset, void* out, std::size_t size) { return image.ReadFileAt(offset, out, size); },
      image.DataOffset);
  std::unique_ptr<velDiskImage> other = kind == FileSystemNone ? nullptr : MakeReader(kind);
  if (!other) return nullptr;
  if (Binder()) Binder()(*other);
  other->Container = image.Container;
  other->SectorStride = image.SectorStride;
  other->DataOffset = image.DataOffset;
  other->PreferredNameView = image.PreferredNameView;
  other->Partitions = std::move(image.Partitions);
  CopyPartitionProblems(image, *other);
  other->FileName = image.FileName;
  other->ContainerLayers = image.ContainerLayers;
  const std::string formatName = image.FormatName;
  if (image.CurrentPartition != 0)
    other->SelectPartition(image.CurrentPartition);
  else
    other->Open(image.FileName);
  other->FormatName = formatName;
  return other;
}

// The format shown for an image inside containers: "Raw disk data in qcow2 v3".
static std::string WithContainer(const std::string& inner, const std::string& containers) {
  return containers.empty() ? inner : inner + " in " + containers;
}

// Affects only images opened afterwards, so it belongs before the first OpenDiskImage call.
void SetImageEventBinder(ImageEventBinder binder) { Binder() = std::move(binder); }

namespace {

// Partition number of the image's table, opened by the reader that recognised its
// content; the image itself when there is no such partition or no reader took it up.
std::unique_ptr<velDiskImage> OpenPartition(std::unique_ptr<velDiskImage> image, int number) {
  const DiskPartition* partition = nullptr;
  for (const DiskPartition& p : image->Partitions)
    if (p.Number == number) partition = &p;
  if (!partition || partition->PastEnd || partition->Reader == FileSystemNone) return image;
  std::unique_ptr<velDiskImage> reader = MakeReader(partition->Reader);
  if (reader) reader->ContainerLayers = image->ContainerLayers;
  if (!reader) return image;
  if (Binder()) Binder()(*reader);
  reader->Container = image->Container;
  reader->FileName = image->FileName;
  reader->PreferredNameView = image->PreferredNameView;
  reader->Partitions = image->Partitions;
  CopyPartitionProblems(*image, *reader);
  if (!reader->SelectPartition(number)) return image;
  reader->FormatName = image->FormatName;
  return reader;
}

}  // namespace

std::unique_ptr<velDiskImage> OpenDiskImage(const std::string& fileName, int partition,
                                            std::string_view preferredView) {
  ContainerMatch match;
  const DetectResult found = DetectContainer(fileName, match);
  if (found != DetectResult::Found) {
    auto image = std::make_unique<velDiskImage>();
    image->OpenFailed = found == DetectResult::OpenFailed;
    image->OpenError = match.Error;
    return image;
  }
  std::unique_ptr<velDiskImage> image = MakeReader(match.FileSystem);
  if (!image) return std::make_unique<velDiskImage>();
  if (Binder()) Binder()(*image);
  if (!match.Layers.empty()) image->Container = match.Disk;
  image->ContainerLayers = match.Layers;
  image->SectorStride = match.SectorStride;
  image->DataOffset = match.DataOffset;
  image->PreferredNameView = preferredView;
  image->Open(fileName);
  image->FormatName = WithContainer(match.Description, match.ContainerFormat);
  if (!image->IsOpen) return image;
  // A hard disk whose sector 0 is not a boot sector: look for a partition table.
  const bool rawDisk =
      match.Row >= 0 && std::string_view(FormatTable[std::size_t(match.Row)].Description) == "Raw disk data";
  if (rawDisk && !image->HoldsFileSystem()) {
    // A volume another reader knows by its content (an exFAT stick has no table).
    if (auto other = ReaderByContent(*image)) return other;
    if (!ReadPartitions(*image, false)) return image;
    image->FormatName = WithContainer(kPartitionedFormatName, match.ContainerFormat);
    const int wanted = partition != 0 ? partition : DefaultPartition(image->Partitions);
    return OpenPartition(std::move(image), wanted);
  }
  // A CD may carry a table too (hybrid images for USB sticks, appended EFI
  // partitions): it opens as the CD, its partitions on request.
  if (match.FileSystem == FileSystemCd && match.DataOffset == 0 && ReadPartitions(*image, true) && partition != 0)
    return OpenPartition(std::move(image), partition);
  return image;
}

}  // namespace vel
