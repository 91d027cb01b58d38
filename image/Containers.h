#pragma once
// Containers: files that hold a virtual disk rather than the disk itself (a
// compressed stream, a virtual machine's disk, a split image, a CD image set).
// The detection opens the file as a byte source and offers it to every
// registered container in turn; the one that takes it presents the disk inside
// as a new byte source, which is offered again (a compressed qcow2, a qcow2 with
// a backing file), up to kMaxContainerDepth times. The file systems, the
// partition table and the content probes then read that innermost disk.
//
// Adding a container:
//  1. In its own core folder (container/, cdimage/), derive its disk from
//     velContainerDisk: Size, ReadAt (unreadable virtual sectors read as zeros
//     with -1, never a refusal of the whole disk), UnreadableReason (the sentence
//     for the range: "grain 12 does not inflate"), Format, Facts and Problems.
//  2. Write a ContainerProbe: it looks at the outer source (and the file name,
//     for files found beside it: parts, parents, segments) and answers NotMine
//     quickly when the signature is not its own, Opened with the disk, or
//     Refused with a message for the user that names the file and the reason
//     ("disk.qcow2: the image is encrypted, which Vellicor does not read").
//     Every size and offset it reads is untrusted: bound tables by the outer
//     size and keep caches within a fixed budget.
//  3. Register it with RegisterContainer from a RegisterXContainers function of
//     its folder, called by RegisterReaders (app/Readers.cpp).
//  A container that needs another file's disk (a backing file, a parent) opens
//  it with OpenDiskFile, which stacks that file's containers in turn and bounds
//  the chain.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/ByteSource.h"

namespace vel {

// Bytes of a container's disk.
struct ContainerRange {
  std::int64_t Start = 0;
  std::int64_t Size = 0;
};

// A container's virtual disk.
class velContainerDisk : public velByteSource {
public:
  // The ranges of the disk known to be unreadable without reading its data: table
  // entries past the end of the file, missing parts, extents or parents, and the
  // ranges reads have failed on so far. The entries whose data lie there are
  // marked when a tree is loaded.
  virtual std::vector<ContainerRange> UnreadableRanges() { return {}; }
  // Whether the whole range reads as zeros by the tables alone (nothing allocated
  // there, and no parent to read it from): an export leaves it a hole unread.
  virtual bool KnownZero(std::int64_t /*offset*/, std::int64_t /*size*/) { return false; }
  // How many bytes from offset (at most size) lie as they are in one file, from
  // *hostOffset of descriptor *fd; 0 for none. An export copies them in the kernel.
  virtual std::int64_t HostRun(std::int64_t /*offset*/, std::int64_t /*size*/, int* /*fd*/,
                               std::int64_t* /*hostOffset*/) {
    return 0;
  }
  // The container's format as the status bar shows it: "qcow2 v3", "xz stream".
  virtual std::string Format() const = 0;
  // Its facts (velByteSource::Facts): format, virtual size, allocated size, block
  // or grain size, parent chain.
  // Damage found in its tables or structures while opening ("the log is not
  // empty: opened as it stands, the log not replayed").
  virtual std::vector<std::string> Problems() const { return {}; }
  // The reader (a FileSystemKind) for a disk whose bytes alone do not tell it, and
  // the format text to show with it (a CD set's volume at a later disc address, a
  // CD of audio tracks only); 0 leaves it to the detection, which is tried first.
  virtual std::uint8_t ReaderKind() const { return 0; }
  virtual std::string ReaderFormat() const { return {}; }
  // The bytes `export` writes as a plain image when they are not the disk's own
  // (a CD set: its data track from the track's first sector); null for the disk.
  virtual std::shared_ptr<velByteSource> PlainImage() const { return nullptr; }
};

struct ContainerOpen {
  enum class Outcome : std::uint8_t { NotMine, Opened, Refused };
  Outcome Result = Outcome::NotMine;
  std::shared_ptr<velContainerDisk> Disk;  // with Opened
  std::string Message;                     // with Refused: for the user, naming the file
  static ContainerOpen NotMine() { return {}; }
  static ContainerOpen Opened(std::shared_ptr<velContainerDisk> disk) { return {Outcome::Opened, std::move(disk), {}}; }
  static ContainerOpen Refused(std::string message) { return {Outcome::Refused, nullptr, std::move(message)}; }
};

// outer: the bytes to look at (the file, or the disk of the container around it);
// fileName: the file those bytes come from, for the files beside it.
using ContainerProbe =
    std::function<ContainerOpen(const std::shared_ptr<velByteSource>& outer, const std::string& fileName)>;

// Adds a container; probes are asked in the order they were registered. A second
// registration under the same name replaces the first.
void RegisterContainer(const std::string& name, ContainerProbe probe);

constexpr int kMaxContainerDepth = 8;  // containers inside one another in one file
constexpr int kMaxBackingDepth = 16;   // files in a chain of backing files or parents

// The containers stacked on one file, innermost last.
struct ContainerStack {
  std::shared_ptr<velByteSource> Disk;                    // the innermost disk (the file itself with none)
  std::vector<std::shared_ptr<velContainerDisk>> Layers;  // outermost first
  std::string Error;                                      // why it failed (Disk is then null)
  bool OpenFailed = false;                                // the file itself could not be opened
  // "qcow2 v3, xz stream" (innermost first), or "" for a plain file.
  std::string FormatName() const;
};

// The containers of an open source, stacked.
ContainerStack OpenContainers(std::shared_ptr<velByteSource> file, const std::string& fileName);
// Opens fileName and stacks its containers: for a backing file or a parent disk.
// Fails with a message naming the file when it cannot be opened, when the chain
// is longer than kMaxBackingDepth or when it comes back to a file already open in it.
ContainerStack OpenDiskFile(const std::string& fileName);

}  // namespace vel
