#pragma once
// tqSCSI: the SCSI requests the program sends (INQUIRY, READ(10)), their
// timeouts and the rule that decides whether one succeeded, over a pass-through
// transport (SG_IO on Linux; a simulated one in tests).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vel {

struct TScsiAddress {
  std::uint8_t Adapter = 0, Target = 0, Lun = 0;
  // Adapter in bits 0-7, target in 8-15, LUN in 16-23.
  std::uint32_t Packed() const { return Adapter | (std::uint32_t(Target) << 8) | (std::uint32_t(Lun) << 16); }
  bool operator==(const TScsiAddress&) const = default;
};

// Request block status codes and the statuses the success rule looks at.
enum : std::uint8_t { SS_PENDING = 0, SS_COMP = 1, SS_ABORTED = 2, SS_ERR = 4, SS_INVALID_CMD = 0x80 };
constexpr std::uint8_t kTargetGood = 0, kTargetCheckCondition = 2;
constexpr std::size_t kSenseLength = 126;

// What one executed command block came back with.
struct tqScsiOutcome {
  bool Sent = false;    // the transport accepted the block
  bool InTime = false;  // it completed before the timeout (the transport aborted it otherwise)
  std::uint8_t Status = SS_ERR;
  std::uint8_t HostStatus = 0;
  std::uint8_t TargetStatus = 0;
  std::array<std::uint8_t, kSenseLength> Sense{};
};

class tqScsiTransport {
public:
  virtual ~tqScsiTransport() = default;
  virtual int AdapterCount() = 0;
  // Success, and the adapter's number of targets (0 means 8).
  virtual bool AdapterInquiry(int adapter, int& maxTargets) = 0;
  // The device type code; nullopt when the request fails.
  virtual std::optional<int> DeviceType(TScsiAddress address) = 0;
  // The BIOS drive number of the device (0 = A); nullopt for none.
  virtual std::optional<int> DiskDrive(TScsiAddress address) = 0;
  virtual tqScsiOutcome Execute(TScsiAddress address, const std::uint8_t* cdb, std::size_t cdbLength,
                                std::uint8_t* buffer, std::size_t bufferLength, unsigned timeoutMs) = 0;
  // The drive letter's volume is mounted and readable.
  virtual bool VolumeReady(char letter) = 0;
};

constexpr unsigned kInquiryTimeoutMs = 1000;
constexpr unsigned kRead10TimeoutMs = 60000;
constexpr int kRead10Attempts = 7;
constexpr int kDeviceTypeInvalid = 10, kDeviceTypeAny = 11, kDeviceTypeCdRom = 5;

// The device type's name: "Disk Drive" ... "Communication Device", "Invalid", "Any Device".
std::string ScsiDeviceTypeName(int type);

// The success rule of an executed command.
bool ScsiSucceeded(const tqScsiOutcome& outcome);
bool AspiExecute(tqScsiTransport& t, TScsiAddress a, const std::uint8_t* cdb, std::size_t cdbLength,
                 std::uint8_t* buffer, std::size_t bufferLength, unsigned timeoutMs);
// The device type, 10 when the request fails or the type is above 9.
int AspiDeviceType(tqScsiTransport& t, TScsiAddress a);

// Decoded INQUIRY data: the four identification strings.
struct TScsiInquiry {
  std::string Vendor, Product, Revision, VendorSpecific;
};
bool ScsiInquiry(tqScsiTransport& t, TScsiAddress a, TScsiInquiry& record);
// One block of size bytes, with DPO set, into buffer (zeroed first).
bool ScsiRead10(tqScsiTransport& t, TScsiAddress a, std::uint32_t block, std::uint8_t* buffer, std::size_t size);
// Calls back with every device of the wanted type (11: any of 0-9); returns how many matched.
int EnumerateAspiDevices(tqScsiTransport& t, int wantedType, const std::function<void(TScsiAddress)>& found);

// The 6- and 10-byte command blocks.
std::array<std::uint8_t, 6> Command6(std::uint8_t opcode, std::uint8_t lun, std::uint32_t block, std::uint8_t length);
std::array<std::uint8_t, 10> Command10(std::uint8_t opcode, std::uint8_t lun, std::uint8_t flags, std::uint32_t block,
                                       std::uint16_t transferLength);

}  // namespace vel
