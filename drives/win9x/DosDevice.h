#pragma once
// The MS-DOS requests tqDirectFloppy_W95 makes through the system's DOS device
// services: drive identification, device parameters, volume locks and absolute
// sector reads and writes. A platform without them has no implementation; tests
// drive the class with a simulated DOS drive.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

// Layout of the blocks the requests fill (offsets in bytes).
namespace dosblock {
constexpr std::size_t MediaIdSize = 25;
constexpr std::size_t MediaIdFileSystem = 17;  // 8: file system type, blank padded
constexpr std::size_t ParametersSize = 64;
constexpr std::size_t ParamSpecialFunctions = 0;  // 1: 0 asks for the drive's default parameters
constexpr std::size_t ParamBytesPerSector = 7;    // 2 LE
constexpr std::size_t ParamTotalSectors16 = 15;   // 2 LE
constexpr std::size_t ParamTotalSectors32 = 28;   // 4 LE, when the 16-bit total is 0
constexpr std::size_t DriveMapSize = 16;
constexpr std::size_t DriveMapInt13Unit = 3;  // 1: BIOS unit
}  // namespace dosblock

class tqDosDevice {
public:
  virtual ~tqDosDevice() = default;
  // The DOS device service could be opened; every request fails otherwise.
  virtual bool Available() const = 0;
  // The volume of the drive letter is mounted and readable.
  virtual bool VolumeReady(char letter) = 0;
  // Int 21h 4409h: false when the request fails; dx receives DX (bit 15: substituted).
  virtual bool DriveRemoteTest(int driveNumber, std::uint16_t& dx) = 0;
  // Int 21h 440Dh CX 0866h.
  virtual bool GetMediaId(int driveNumber, std::array<std::uint8_t, dosblock::MediaIdSize>& block) = 0;
  // Int 21h 440Dh CX 4860h (fat32Aware) or 0860h.
  virtual bool GetDeviceParameters(int driveNumber, bool fat32Aware,
                                   std::array<std::uint8_t, dosblock::ParametersSize>& block) = 0;
  // Int 21h 440Dh CX 486Fh (fat32Aware) or 086Fh.
  virtual bool GetDriveMapInfo(int driveNumber, bool fat32Aware,
                               std::array<std::uint8_t, dosblock::DriveMapSize>& block) = 0;
  // Int 21h 440Dh CX 084Ah (lock, BX level × 256 + drive) and 086Ah (unlock).
  virtual bool LockLogicalVolume(int driveNumber, int level) = 0;
  virtual bool UnlockLogicalVolume(int driveNumber) = 0;
  // Int 21h 7305h (SI 0 read, 6001h write) for count sectors, or with
  // singleSector, Int 25h / Int 26h for one.
  virtual bool AbsoluteRead(int driveNumber, std::uint32_t first, std::uint16_t count, std::uint8_t* buffer,
                            bool singleSector) = 0;
  virtual bool AbsoluteWrite(int driveNumber, std::uint32_t first, std::uint16_t count, const std::uint8_t* buffer,
                             bool singleSector) = 0;
};

}  // namespace vel
