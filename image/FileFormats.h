#pragma once
// Container detection: which wrapper a file is, where sector 0's data lies in it,
// how many bytes a sector takes, and which reader takes it up.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/Containers.h"
#include "image/vel_DiskImage.h"

namespace vel {

enum FileSystemKind : std::uint8_t {
  FileSystemNone = 0,
  FileSystemFat = 1,
  FileSystemCd = 2,
  FileSystemExfat = 3,
  FileSystemUdf = 4,
  FileSystemExt = 5,
  FileSystemCdTracks = 7,  // the tracks of a CD set with no data track (cdimage/)
};

struct FormatDescription {
  struct Pair {
    std::int64_t offset;
    std::uint8_t value;
  };
  const char* Description;
  int SignatureCount;
  std::int64_t DataOffset;
  std::array<Pair, 10> Signature;
  std::uint8_t FileSystem;
};

struct FormatDescriptionEx {
  FormatDescription Format;
  std::uint32_t RawSectorSize = 2048;
  std::uint32_t SectorSize = 2048;
};

// The known containers, in the order they are tested.
extern const std::array<FormatDescription, 7> FormatTable;

// The layout of a CD image whose descriptors are not at 32768: the distance between
// the "CD001" of sectors 16 and 17 found within the first 40960 bytes.
std::optional<FormatDescriptionEx> FindRawCdLayout(
    const std::function<bool(std::int64_t, std::uint8_t*, std::size_t)>& read, std::int64_t fileSize);

struct ContainerMatch {
  std::string Description;
  std::uint8_t FileSystem = FileSystemNone;
  std::int64_t DataOffset = 0;
  std::uint32_t SectorStride = 512;
  int Row = -1;  // index in FormatTable, -1 for the raw CD scan
  // The disk the match was made on: the file itself, or the innermost disk of the
  // containers stacked on it (ContainerFormat then names them, innermost first).
  std::shared_ptr<velByteSource> Disk;
  std::vector<std::shared_ptr<velContainerDisk>> Layers;
  std::string ContainerFormat;
  // Why a container refused the file (NotSupported), naming the file.
  std::string Error;
};

enum class DetectResult { Found, NotFound, OpenFailed, NotSupported };
// Whether the path names something an image can be read from: a regular file or a
// block device. A FIFO, socket or character device is refused before it is opened
// (opening a FIFO waits for a writer).
bool IsImageFileKind(const std::string& fileName);
// Looks at the file without making an image object: its containers are stacked
// (image/Containers.h) and the disk inside is what the rows are tested on.
DetectResult DetectContainer(const std::string& fileName, ContainerMatch& match);
// The rows, UDF and the raw CD scan tested on a disk already open.
DetectResult DetectOnDisk(velByteSource& disk, ContainerMatch& match);

// Binds a new image's events; the front ends install theirs (loading window etc.).
using ImageEventBinder = std::function<void(velDiskImage&)>;
void SetImageEventBinder(ImageEventBinder binder);

// The only way to open an image file. Always returns an object; the caller tests
// IsOpen and OpenFailed. In a partitioned disk image, partition (a number of its
// table) is opened, or with 0 the first partition holding a file system.
// preferredView: the name view to load first, when the image has it.
std::unique_ptr<velDiskImage> OpenDiskImage(const std::string& fileName, int partition = 0,
                                            std::string_view preferredView = {});

}  // namespace vel
