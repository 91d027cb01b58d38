#pragma once
// The one policy of captures and writes, called by the CLI and the desktop
// program alike: what a capture may write to and how its image file comes into
// place, which part of an image file a write copies, and what must hold before a
// drive is written. Every check here runs before the first byte of a drive is
// read or written; the front ends only choose how to show the refusal.
#include <cstdint>
#include <memory>
#include <string>

#include "capture/CompressedImage.h"
#include "capture/DriveEnvironment.h"
#include "image/ByteSource.h"

namespace vel {

enum class TJobRefusal {
  None,
  TargetIsDevice,  // a block or character device, or a link to one
  TargetIsLink,    // a symbolic link to anything else
  TargetIsFolder,
  TargetIsSpecial,  // a FIFO or a socket
  TargetExists,     // a regular file the user has not agreed to replace
  TargetOnDrive,    // the image would be stored on the drive being captured
  MapIsImage,       // the map and the image are one file
  MapOnDrive,       // the map would be stored on the drive being captured
  NoSpace,
  OddSizedFile,   // a regular file standing in for a drive is not whole sectors
  DriveInUse,     // mounted, or held by swap, the device mapper or a RAID set
  ImageOnDrive,   // the image to write lives on the drive to be written
  ImageTooLarge,  // the drive would take only the start of the image
  CannotRead,
};

// The outcome of a check: None, or the refusal with one line naming the file or drive.
struct tqJobCheck {
  TJobRefusal Refusal = TJobRefusal::None;
  std::string Text;
  bool Ok() const { return Refusal == TJobRefusal::None; }
};

// What stands at target: a new path or, with overwrite, a regular file. A device
// node, a link, a folder, a FIFO or a socket is never a capture target.
tqJobCheck CheckTargetKind(const std::string& target, bool overwrite);
// Every check of a capture's files that needs no read of the drive, in order:
// the image's kind, the map's, that the drive, the image and the map are three
// different files, and that neither file would be stored on the drive (the file
// behind a loop device, a file system mounted from the drive or a partition of
// it). An empty map is a capture without one; overwrite lets an existing image
// be replaced or, with an existing map, resumed.
tqJobCheck CheckCaptureFiles(const std::string& device, const std::string& image, const std::string& map,
                             bool overwrite, const tqDriveEnvironment& env);
// CheckCaptureFiles without a map.
tqJobCheck CheckCaptureTarget(const std::string& device, const std::string& target, bool overwrite,
                              const tqDriveEnvironment& env);
// Free space for an image of imageBytes at target.
tqJobCheck CheckFreeSpace(const std::string& target, std::uint64_t imageBytes, const tqDriveEnvironment& env);
// A regular file standing in for a drive must hold whole 512-byte sectors: the
// drive layer would drop a partial last sector without a word.
tqJobCheck CheckStandInFile(const std::string& device);

// The checks before a drive is written: it is not in use, and does not hold the image.
tqJobCheck CheckWriteTarget(const std::string& imagePath, const std::string& device, const tqDriveEnvironment& env);

// What a write copies of an image file: Bytes from Offset on. A container's
// header is not part of the disk and is skipped. A compressed image is unpacked
// on the fly: Bytes is then its unpacked size, or -1 when the file records none.
struct tqWriteSource {
  std::int64_t Offset = 0;
  std::int64_t Bytes = 0;
  std::string Container;  // the container's description; empty for a plain image
  TCompression Compression = TCompression::None;
  // The disk of a virtual-disk or split image (image/Containers.h), written in
  // place of the file's bytes; null for a plain or compressed image.
  std::shared_ptr<velByteSource> Disk;
};
tqWriteSource WriteSourceOf(const std::string& imagePath, tqJobCheck& check);
// An image larger than the drive would lose its end: refused unless the user
// agreed. An unknown unpacked size passes; the write itself finds the excess.
tqJobCheck CheckWriteFits(const std::string& imagePath, const tqWriteSource& source, const std::string& device,
                          std::int64_t driveBytes, bool truncateAgreed);

// The image file of a capture. It is written under a temporary name beside the
// target and put in place only by Commit, so a failed or stopped capture never
// stands under the user's name; the temporary file is removed unless committed.
class tqCaptureFile {
public:
  tqCaptureFile() = default;
  ~tqCaptureFile();
  tqCaptureFile(const tqCaptureFile&) = delete;
  tqCaptureFile& operator=(const tqCaptureFile&) = delete;

  // Creates the temporary file (mode 0666 less the umask); false with Error set.
  bool Create(const std::string& target, bool overwrite);
  int Fd() const { return m_fd; }
  const std::string& PartialPath() const { return m_partial; }
  const std::string& Target() const { return m_target; }
  // Makes the data durable and puts the file in place. Never replaces anything but
  // a regular file, and that only when overwrite was agreed; when the target
  // changed meanwhile the image stays under its temporary name, named in Error.
  bool Commit();
  // Closes and deletes the temporary file.
  void Remove();
  std::string Error;

private:
  bool PutInPlace();
  std::string m_target, m_partial;
  bool m_overwrite = false;
  int m_fd = -1;
};

}  // namespace vel
