#pragma once
// Drives that come and go: the platform tells when a disk appears, disappears or
// has its medium changed, through a descriptor the front end watches.
#include <string>
#include <vector>

namespace vel {

struct tqDriveEvent {
  std::string Action;  // "add", "remove" or "change"
  std::string Name;    // the kernel's name of the disk ("sdb")
};

class tqDriveMonitor {
public:
  virtual ~tqDriveMonitor() = default;
  // Becomes readable when events wait.
  virtual int Descriptor() const = 0;
  // The events waiting, oldest first; never blocks.
  virtual std::vector<tqDriveEvent> ReadEvents() = 0;
};

}  // namespace vel
