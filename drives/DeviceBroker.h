#pragma once
// Opening a drive the user's own rights do not reach: the system's disk service
// opens it on the user's behalf (asking for an administrator's password where
// the desktop allows) and hands over the descriptor.
#include <string>

namespace vel {

enum class TBrokerOutcome {
  Opened,   // Descriptor is the device the caller named, checked
  Refused,  // the service said no (no password given, or none allowed)
  Missing,  // no service to ask
  Failed,   // the service could not open it, or handed over something else
};

struct tqBrokerResult {
  TBrokerOutcome Outcome = TBrokerOutcome::Missing;
  int Descriptor = -1;  // owned by the caller when Opened
  std::string Message;  // the service's own words, for the cases other than Opened
};

class tqDeviceBroker {
public:
  virtual ~tqDeviceBroker() = default;
  // Read-only unless write; only the block device at path is ever opened.
  virtual tqBrokerResult OpenDevice(const std::string& path, bool write) = 0;
};

}  // namespace vel
