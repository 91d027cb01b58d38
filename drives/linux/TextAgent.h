#pragma once
// polkit's text agent (pkttyagent) for a call made from a terminal: while the
// disk service is asked, a password polkit wants is asked on the terminal, as
// udisksctl does. Only for a process whose standard input is a terminal.
#include <memory>
#include <string>

#include "drives/DeviceBroker.h"

namespace vel {

// A broker that runs agent (pkttyagent, found in PATH) for this process
// around each call to broker; without the agent the call is made as it is.
std::shared_ptr<tqDeviceBroker> WithTextAgent(std::shared_ptr<tqDeviceBroker> broker, std::string agent = "pkttyagent");

}  // namespace vel
