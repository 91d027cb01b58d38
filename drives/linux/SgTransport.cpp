/*
 * Sends SCSI commands to one Linux device through the SG_IO ioctl and turns the kernel's status
 * fields into the transport's outcome. The descriptor is opened once by the constructor and closed
 * by the destructor; after a failed open it stays negative, and the methods here then report
 * failure without issuing a command. DeviceType is an INQUIRY sent through Execute, so it follows
 * the same address check and status rules.
 */
#include "drives/linux/SgTransport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vel {
namespace {

constexpr int kHostTimeOut = 0x03;    // DID_TIME_OUT
constexpr int kDriverTimeout = 0x06;  // DRIVER_TIMEOUT

bool IsOnlyDevice(TScsiAddress a) { return a.Adapter == 0 && a.Target == 0 && a.Lun == 0; }

}  // namespace

// O_NONBLOCK lets a CD-ROM drive be opened with no disc in it.
tqSgTransport::tqSgTransport(const std::string& device)
    : m_fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

tqSgTransport::~tqSgTransport() {
  if (m_fd >= 0) ::close(m_fd);
}

bool tqSgTransport::AdapterInquiry(int adapter, int& maxTargets) {
  maxTargets = 1;
  return adapter == 0 && m_fd >= 0;
}

std::optional<int> tqSgTransport::DeviceType(TScsiAddress address) {
  std::uint8_t data[36] = {};
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, sizeof data, 0};
  if (!ScsiSucceeded(Execute(address, cdb, sizeof cdb, data, sizeof data, kInquiryTimeoutMs))) return std::nullopt;
  // The low five bits are the device type, the upper three a qualifier: 0x85 gives 5, a CD-ROM.
  return data[0] & 0x1F;
}

tqScsiOutcome tqSgTransport::Execute(TScsiAddress address, const std::uint8_t* cdb, std::size_t cdbLength,
                                     std::uint8_t* buffer, std::size_t bufferLength, unsigned timeoutMs) {
  tqScsiOutcome outcome;
  if (m_fd < 0 || !IsOnlyDevice(address)) return outcome;
  std::uint8_t command[16] = {};
  // A longer command is cut to 16 bytes, and cmd_len below is cut the same way, so the kernel does
  // not read past the copy.
  std::memcpy(command, cdb, std::min<std::size_t>(cdbLength, sizeof command));
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_FROM_DEV;  // every command the program sends reads data
  io.cmd_len = std::uint8_t(std::min<std::size_t>(cdbLength, sizeof command));
  io.cmdp = command;
  io.dxferp = buffer;
  io.dxfer_len = unsigned(bufferLength);
  io.sbp = outcome.Sense.data();
  io.mx_sb_len = std::uint8_t(outcome.Sense.size());
  io.timeout = timeoutMs;
  // Only a request the kernel did not carry out ends here; a command the device rejected still
  // returns 0 and is judged by the status fields below.
  if (::ioctl(m_fd, SG_IO, &io) != 0) return outcome;
  outcome.Sent = true;
  // Only the low four bits of driver_status hold the code, so 0x26 also counts as a timeout.
  outcome.InTime = io.host_status != kHostTimeOut && (io.driver_status & 0x0F) != kDriverTimeout;
  outcome.HostStatus = std::uint8_t(io.host_status);
  outcome.TargetStatus = std::uint8_t(io.status & 0x3E);  // the SAM status byte: 2 is CHECK CONDITION
  const bool clean = io.host_status == 0 && io.status == 0 && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK;
  outcome.Status = clean ? SS_COMP : SS_ERR;
  return outcome;
}

}  // namespace vel
