#pragma once
// A loop device over a file of patterned sectors, detached at the end. Needs
// root and losetup; Device() is empty where the machine does not offer them.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace vel::test {

class LoopDevice {
public:
  LoopDevice(const std::string& file, std::int64_t sectors, bool readOnly = false) {
    std::vector<std::uint8_t> bytes(std::size_t(sectors) * 512);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + i / 512);
    WriteBytes(file, bytes);
    if (::geteuid() != 0 || Losetup().empty()) return;
    int code = -1;
    m_device = TrimEnd(
        Capture(Quote(Losetup()) + (readOnly ? " -r" : "") + " --find --show " + Quote(file) + " 2>/dev/null", &code));
    if (code != 0) m_device.clear();
  }
  ~LoopDevice() {
    if (!m_device.empty()) Capture(Quote(Losetup()) + " -d " + Quote(m_device) + " 2>/dev/null");
  }
  static std::string Losetup() { return SystemTool("losetup"); }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Device() const { return m_device; }

private:
  std::string m_device;
};

}  // namespace vel::test
