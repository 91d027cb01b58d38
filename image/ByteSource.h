#pragma once
// The bytes an image is read from: the image file itself, or the virtual disk a
// container (a compressed stream, a virtual machine's disk, a split image, a CD
// image set) presents. Containers stack: each reads its own bytes from the source
// beneath it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/Facts.h"

namespace vel {

class velByteSource {
public:
  virtual ~velByteSource() = default;
  // The size of the disk in bytes.
  virtual std::int64_t Size() const = 0;
  // Reads size bytes at offset into buffer. Returns the bytes read, with the rest of
  // buffer zero (fewer than size only at the end of the disk), or -1 when part of
  // the range cannot be read (a stream error, a table entry that cannot be followed,
  // a missing part): the whole buffer is then zero-filled where it could not be read.
  virtual std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) = 0;
  // A descriptor whose byte n is byte n of this disk, for copies inside the kernel;
  // -1 when the bytes exist only through ReadAt.
  virtual int Fd() const { return -1; }
  // The reason the range cannot be read ("grain 12 does not inflate", "part
  // disk.003 is missing"), or "" when all of it can be.
  virtual std::string UnreadableReason(std::int64_t offset, std::int64_t size) const;
  // What the container tells about itself (its format, its disk's size, how it is
  // stored), for `info` and the properties window; none for a plain file.
  virtual TFacts Facts() const { return {}; }
};

// The image file itself, opened read-only. Null when it cannot be opened or is not
// a regular file or a block device; error receives the system's errno.
std::shared_ptr<velByteSource> OpenFileSource(const std::string& fileName, int* error = nullptr);

// A source's bytes as the detection and the partition code read them.
inline std::function<std::int64_t(std::int64_t, void*, std::size_t)> SourceReader(velByteSource& source) {
  return [&source](std::int64_t offset, void* out, std::size_t size) { return source.ReadAt(offset, out, size); };
}

}  // namespace vel
