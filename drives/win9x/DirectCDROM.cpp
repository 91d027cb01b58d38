/*
 * Finds the CD-ROM drive behind a drive letter and copies its sectors to a stream with SCSI
 * commands. Open obtains the transport, looks up the letter's SCSI address and reads the drive's
 * parameters; ReadSectors depends on the address and sector figures this leaves. A drive that is
 * found but not ready stays open with a sector count of zero, which ReadSectors refuses.
 */
#include "drives/win9x/DirectCDROM.h"

#include <cctype>

namespace vel {

std::vector<tqCdRomMapEntry> BuildCdRomDriveMap(tqScsiTransport& transport) {
  std::vector<tqCdRomMapEntry> map;
  EnumerateAspiDevices(transport, kDeviceTypeCdRom, [&](TScsiAddress a) {
    // The system's drive number counts from 0, so 3 becomes 'D'; numbers outside 0 to 25 have no
    // letter and are left out.
    if (auto drive = transport.DiskDrive(a); drive && *drive >= 0 && *drive < 26)
      map.push_back({a, char('A' + *drive)});
  });
  return map;
}

// Walks the whole map: the last entry of the letter decides.
bool tqDirectCDROM::FindCdRomAddress(char letter) {
  Address = {};
  Description.clear();
  bool ok = false;
  // The map exists only on class 2; on class 1 every CD-ROM drive counts as virtual.
  if (!m_scsi || System.PlatformClass != pcWin98Me) return false;
  for (const auto& entry : BuildCdRomDriveMap(*m_scsi)) {
    if (entry.Letter != letter) continue;
    Address = entry.Address;
    TScsiInquiry record;
    ok = ScsiInquiry(*m_scsi, Address, record);
    Description = record.Vendor + " " + record.Product + " " + record.Revision + " " + record.VendorSpecific;
  }
  return ok;
}

void tqDirectCDROM::Open(const std::string& drive) {
  tqDirectDisk::Open(drive);
  // The map holds capital letters, so "d" would otherwise find nothing.
  for (char& c : Drive) c = char(std::toupper(static_cast<unsigned char>(c)));
  NotReady = false;
  m_scsi = System.Scsi ? System.Scsi() : nullptr;
  IsOpen = Drive.size() == 1 && FindCdRomAddress(Drive[0]);
  if (!IsOpen) {
    RecordError(12);
    Kind = DriveNone;
    return;
  }
  Kind = DriveCdRom;
  ReadParameters();
}

void tqDirectCDROM::ReadParameters() {
  SectorCount = 0;
  SectorSize = 0;
  Inquiry = {};
  DeviceType = kDeviceTypeInvalid;
  // Counts as not ready until VolumeReady says otherwise, so a failed inquiry leaves it so.
  NotReady = true;
  if (!ScsiInquiry(*m_scsi, Address, Inquiry)) {
    RecordError(13);
    return;
  }
  NotReady = !m_scsi->VolumeReady(Drive[0]);
  if (NotReady) {
    RecordError(14);
    return;
  }
  ProbeMedia();
  DeviceType = AspiDeviceType(*m_scsi, Address);
}

bool tqDirectCDROM::ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) {
  if (!IsOpen || !m_scsi || SectorSize <= 0 || SectorCount <= 0) return false;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(SectorSize));
  // A start past the end is moved to the last sector, not refused: with 100 sectors, a request for
  // 10 from 150 reads sector 99 alone.
  if (first >= SectorCount - 1) first = SectorCount - 1;
  if (first < 0) first = 0;
  if (first + count > SectorCount) count = SectorCount - first;
  bool result = true;
  bool cont = true;
  for (std::int64_t i = 0; i < count && cont; ++i) {
    bool ok = false;
    for (int attempt = 0; attempt < kRead10Attempts && !ok; ++attempt)
      ok = ScsiRead10(*m_scsi, Address, std::uint32_t(first + i), buffer.data(), buffer.size());
    // An unreadable sector goes out as zeros, so the sectors after it keep their place in the
    // image.
    if (!ok) std::fill(buffer.begin(), buffer.end(), 0);
    result = result && ok;
    bool streamFailed = false;
    try {
      streamFailed = !stream.Write(buffer.data(), buffer.size());
    } catch (const std::exception&) {
      streamFailed = true;
    }
    cont = Fire(streamFailed, ok, first + i, 1);
  }
  return result;
}

}  // namespace vel
