/*
 * Builds SCSI command blocks, sends them through a transport and judges the outcome. Inquiry and
 * read lay out their bytes with Command6 or Command10 and go through AspiExecute, which leaves the
 * verdict to ScsiSucceeded. The enumeration asks for the device type at each address and passes on
 * those that match.
 */
#include "drives/Scsi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vel {
namespace {

constexpr std::uint8_t kInquiry = 0x12, kRead10 = 0x28, kDpo = 0x10;
constexpr std::size_t kInquiryLength = 100;
constexpr std::uint8_t kSenseFixedFormat = 0x70, kRecoveredError = 1;

// A string of at most n characters of the field, stopping at a zero byte.
std::string Field(const std::uint8_t* data, std::size_t n) {
  const auto* end = std::find(data, data + n, 0);
  return std::string(reinterpret_cast<const char*>(data), std::size_t(end - data));
}

}  // namespace

std::string ScsiDeviceTypeName(int type) {
  static const char* const kNames[] = {"Disk Drive", "Tape Drive",           "Printer", "Processor",
                                       "WORM Drive", "CD-ROM Drive",         "Scanner", "Optical Drive",
                                       "Changer",    "Communication Device", "Invalid", "Any Device"};
  // The type is the index into the table, so the order of the names must follow the type numbers.
  return type >= 0 && type <= kDeviceTypeAny ? kNames[type] : kNames[kDeviceTypeInvalid];
}

// SS_ERR can still mean success: when the host reports no error and the target is good or has a
// check condition, the sense data decides. No sense at all, or a recovered error, means the
// command did its work.
bool ScsiSucceeded(const tqScsiOutcome& o) {
  if (!o.Sent || !o.InTime) return false;
  if (o.Status == SS_COMP || o.Status == SS_PENDING) return true;
  if (o.Status != SS_ERR) return false;
  if (o.HostStatus != 0 || (o.TargetStatus != kTargetGood && o.TargetStatus != kTargetCheckCondition)) return false;
  if (o.Sense[0] == 0) return true;
  // The mask ignores the top and the lowest bit, so 0x70, 0x71, 0xF0 and 0xF1 all pass as fixed
  // format, where the sense key is in the low four bits of byte 2.
  if ((o.Sense[0] & 0x7E) != kSenseFixedFormat) return false;
  return (o.Sense[2] & 0x0F) == kRecoveredError;
}

bool AspiExecute(tqScsiTransport& t, TScsiAddress a, const std::uint8_t* cdb, std::size_t cdbLength,
                 std::uint8_t* buffer, std::size_t bufferLength, unsigned timeoutMs) {
  // Of a longer command block only the first 16 bytes are sent.
  return ScsiSucceeded(t.Execute(a, cdb, std::min<std::size_t>(cdbLength, 16), buffer, bufferLength, timeoutMs));
}

// No answer, or a type outside 0 to 9, becomes kDeviceTypeInvalid.
int AspiDeviceType(tqScsiTransport& t, TScsiAddress a) {
  const auto type = t.DeviceType(a);
  return type && *type >= 0 && *type <= 9 ? *type : kDeviceTypeInvalid;
}

// The unit number takes the top three bits of the second byte and leaves 21 bits for the block.
// Unit 2 and block 0x12345 give the bytes 0x41, 0x23, 0x45. The unit must be 0 to 7.
std::array<std::uint8_t, 6> Command6(std::uint8_t opcode, std::uint8_t lun, std::uint32_t block, std::uint8_t length) {
  return {
      opcode, std::uint8_t(lun * 32 + ((block >> 16) & 0x1F)), std::uint8_t(block >> 8), std::uint8_t(block), length,
      0};
}

// Block and length go high byte first. Unit 1 with flags 0x10 makes the second byte 0x30.
std::array<std::uint8_t, 10> Command10(std::uint8_t opcode, std::uint8_t lun, std::uint8_t flags, std::uint32_t block,
                                       std::uint16_t transferLength) {
  return {opcode,
          std::uint8_t(lun * 32 + (flags & 0x1F)),
          std::uint8_t(block >> 24),
          std::uint8_t(block >> 16),
          std::uint8_t(block >> 8),
          std::uint8_t(block),
          0,
          std::uint8_t(transferLength >> 8),
          std::uint8_t(transferLength),
          0};
}

bool ScsiInquiry(tqScsiTransport& t, TScsiAddress a, TScsiInquiry& record) {
  // Zeroed, so that fields a short reply does not reach come out as empty strings. On failure the
  // record is left untouched.
  std::vector<std::uint8_t> data(kInquiryLength, 0);
  const auto cdb = Command6(kInquiry, a.Lun, 0, std::uint8_t(kInquiryLength));
  if (!AspiExecute(t, a, cdb.data(), cdb.size(), data.data(), data.size(), kInquiryTimeoutMs)) return false;
  record.Vendor = Field(&data[8], 8);
  record.Product = Field(&data[16], 16);
  record.Revision = Field(&data[32], 4);
  record.VendorSpecific = Field(&data[36], 20);
  return true;
}

bool ScsiRead10(tqScsiTransport& t, TScsiAddress a, std::uint32_t block, std::uint8_t* buffer, std::size_t size) {
  // Cleared first, so bytes the transfer does not fill are zeros and not old data. One block is
  // requested, so size should match the block length.
  std::memset(buffer, 0, size);
  const auto cdb = Command10(kRead10, a.Lun, kDpo, block, 1);
  return AspiExecute(t, a, cdb.data(), cdb.size(), buffer, size, kRead10TimeoutMs);
}

int EnumerateAspiDevices(tqScsiTransport& t, int wantedType, const std::function<void(TScsiAddress)>& found) {
  int matched = 0;
  const int adapters = t.AdapterCount();
  for (int adapter = 0; adapter < adapters; ++adapter) {
    int maxTargets = 0;
    if (!t.AdapterInquiry(adapter, maxTargets)) continue;
    // An adapter that states no target count is searched as if it had 8, which makes 64 addresses
    // with 8 units each.
    if (maxTargets == 0) maxTargets = 8;
    for (int target = 0; target < maxTargets; ++target)
      for (int lun = 0; lun < 8; ++lun) {
        const TScsiAddress a{std::uint8_t(adapter), std::uint8_t(target), std::uint8_t(lun)};
        const int type = AspiDeviceType(t, a);
        // kDeviceTypeAny accepts the types 0 to 9; otherwise the type must match exactly.
        if (type == wantedType || (wantedType == kDeviceTypeAny && type <= 9)) {
          ++matched;
          found(a);
        }
      }
  }
  return matched;
}

}  // namespace vel
