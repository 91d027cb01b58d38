#pragma once
// The disk service of Linux desktops on the system bus: org.freedesktop.UDisks2,
// whose Block.OpenDevice asks polkit whether the user may open a device and
// returns its descriptor. The bus calls sit behind tqUDisksBus so tests answer
// them with a simulated bus.
#include <memory>
#include <string>

#include "drives/DeviceBroker.h"

namespace vel {

class tqUDisksBus {
public:
  struct Reply {
    std::string ErrorName;  // a D-Bus error name; empty on success
    std::string ErrorMessage;
    std::string ObjectPath;  // ResolveDevice: the block object
    int Descriptor = -1;     // OpenDevice: owned by the caller
  };
  virtual ~tqUDisksBus() = default;
  // Manager.ResolveDevice({"path": path}): the block object of a device node.
  virtual Reply ResolveDevice(const std::string& path) = 0;
  // Block.OpenDevice(mode) on the object; interactive lets polkit ask for a password.
  virtual Reply OpenDevice(const std::string& objectPath, const std::string& mode, bool interactive) = 0;
};

// The system bus through GIO, reached on the first call. A bus that cannot be
// reached answers every call with org.freedesktop.DBus.Error.NoServer.
std::unique_ptr<tqUDisksBus> SystemBusUDisks();

// A broker over bus. interactive: the desktop program, where polkit may ask for
// a password; the command line never prompts.
std::unique_ptr<tqDeviceBroker> UDisksBroker(std::unique_ptr<tqUDisksBus> bus, bool interactive);

// The one message for a drive the user may not open and the service did not
// open either: UDisks2 and polkit first, with the service's reason when it gave
// one, the "disk" group last. result is none when the service was not asked.
std::string NoAccessMessage(const std::string& device, const tqBrokerResult* result);

}  // namespace vel
