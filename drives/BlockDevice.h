#pragma once
// A whole device (or a file standing in for one) read and written at byte offsets.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vel {

class tqBlockDevice {
public:
  virtual ~tqBlockDevice() = default;
  // Size in bytes; 0 when the device reports no medium.
  virtual std::int64_t Size() const = 0;
  virtual std::int32_t LogicalSectorSize() const = 0;
  // Alignment the transfer buffers must have (1 when any will do).
  virtual std::size_t BufferAlignment() const { return 1; }
  // True only when all size bytes were read or written.
  virtual bool ReadAt(std::int64_t offset, void* data, std::size_t size) = 0;
  virtual bool WriteAt(std::int64_t offset, const void* data, std::size_t size) = 0;
  // Makes what was written durable; false when the device reports a failure.
  virtual bool Flush() { return true; }
  // Makes the next reads come from the medium, not from a cache of what was
  // written (nothing to do where transfers bypass the cache).
  virtual void DropCache() {}
  // Asks the kernel to read the partition table again after a write; empty when
  // it did or the device has none to read, else why not ("busy").
  virtual std::string RereadPartitions() { return {}; }
  // The device has left the machine (unplugged, or its medium taken out) since
  // it was opened: every further transfer fails, and the caller stops asking.
  virtual bool Gone() const { return false; }
};

// The outcome of opening a device: the device, or the errno of the failure.
struct tqOpenedDevice {
  tqOpenedDevice(std::unique_ptr<tqBlockDevice> device = nullptr, int error = 0, std::string message = {})
      : Device(std::move(device)), Error(error), Message(std::move(message)) {}
  std::unique_ptr<tqBlockDevice> Device;
  int Error = 0;
  // What the user needs to do, where the platform can say it better than errno
  // (a drive the user has no rights to); shown as it is.
  std::string Message;
};

// A buffer of whole sectors aligned for unbuffered device access.
class tqAlignedBuffer {
public:
  tqAlignedBuffer(std::size_t size, std::size_t alignment);
  ~tqAlignedBuffer();
  tqAlignedBuffer(const tqAlignedBuffer&) = delete;
  tqAlignedBuffer& operator=(const tqAlignedBuffer&) = delete;
  std::uint8_t* Data() { return m_data; }
  std::size_t Size() const { return m_size; }
  void Zero(std::size_t from, std::size_t count);

private:
  std::uint8_t* m_data;
  std::size_t m_size;
};

}  // namespace vel
