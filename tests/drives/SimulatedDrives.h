#pragma once
// A drive system whose drives are simulated media, for tests of the drive layer
// and of the capture engine.
#include <cerrno>
#include <map>
#include <memory>
#include <numeric>
#include <string>

#include "drives/DriveFactory.h"
#include "tests/support/SimulatedBlockDevice.h"

namespace vel::test {

struct SimulatedDrive {
  TDriveType Type = TDriveType::Fixed;
  std::shared_ptr<tqSimulatedMedium> Medium = std::make_shared<tqSimulatedMedium>();
  int OpenError = 0;                 // ENOMEDIUM, EACCES... instead of a device
  std::vector<TDeviceAccess> Opens;  // how each open asked for the drive
};

// sectors of sectorSize bytes, each byte a function of its position.
inline std::vector<std::uint8_t> PatternBytes(std::int64_t sectors, std::int32_t sectorSize = 512) {
  std::vector<std::uint8_t> bytes(std::size_t(sectors * sectorSize));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + i / 512);
  return bytes;
}

class SimulatedDrives {
public:
  SimulatedDrive& Add(const std::string& name, TDriveType type, std::vector<std::uint8_t> bytes,
                      std::int32_t sectorSize = 512) {
    SimulatedDrive& d = m_drives[name];
    d.Type = type;
    d.Medium->Bytes = std::move(bytes);
    d.Medium->SectorSize = sectorSize;
    return d;
  }
  SimulatedDrive& operator[](const std::string& name) { return m_drives[name]; }

  // Answers of the mismatch question, and how often it was asked.
  bool MismatchAnswer = false;
  int QuestionsAsked = 0;
  std::string LastQuestionCaption, LastQuestionText;

  tqDriveSystem System(TPlatformClass platform = pcNT) {
    tqDriveSystem s;
    s.PlatformClass = platform;
    s.DriveType = [this](const std::string& name) {
      auto it = m_drives.find(name);
      return it == m_drives.end() ? TDriveType::Unknown : it->second.Type;
    };
    s.OpenDevice = [this](const std::string& name, TDeviceAccess access) -> tqOpenedDevice {
      auto it = m_drives.find(name);
      if (it == m_drives.end()) return {nullptr, ENOENT};
      it->second.Opens.push_back(access);
      if (it->second.OpenError) return {nullptr, it->second.OpenError};
      return {std::make_unique<tqSimulatedBlockDevice>(it->second.Medium), 0};
    };
    s.AskYesNo = [this](const std::string& caption, const std::string& text) {
      ++QuestionsAsked;
      LastQuestionCaption = caption;
      LastQuestionText = text;
      return MismatchAnswer;
    };
    return s;
  }

  std::unique_ptr<tqDirectDisk> Create(const std::string& name, bool ask = false, TPlatformClass platform = pcNT) {
    return CreateDirectDisk(name, ask, System(platform));
  }

private:
  std::map<std::string, SimulatedDrive> m_drives;
};

}  // namespace vel::test
