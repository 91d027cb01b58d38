/*
 * Reads and writes a drive by absolute sector through the DOS services of Windows 9x. Open checks
 * the letter and the kind of drive, then stores the drive number, sector figures and Int13Unit;
 * the sector methods depend on these. Class 2 systems move several sectors per request and lock
 * the volume for each request, while the others move one sector at a time under a single lock for
 * the whole run. After each step Fire is told the outcome, and its answer decides whether the loop
 * goes on.
 */
#include "drives/win9x/DirectFloppy_W95.h"

#include <algorithm>
#include <cctype>

#include "common/ByteReader.h"

namespace vel {
namespace {

bool IsCdFileSystem(const std::array<std::uint8_t, dosblock::MediaIdSize>& block) {
  std::string type(block.begin() + dosblock::MediaIdFileSystem, block.begin() + dosblock::MediaIdFileSystem + 8);
  // The length 2 is needed because a plain literal would end at the zero. For a field of only
  // blanks and zeros the search returns npos, which plus 1 is 0, so the whole text is erased.
  type.erase(type.find_last_not_of(std::string(" \0", 2)) + 1);  // blank padded; some drivers pad with zeros
  for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
  return type == "CDROM" || type == "CD001" || type == "CDAUDIO";
}

// Reads whole sectors from the image; what it lacks stays zero.
void FillFromStream(tqInputStream& stream, std::uint8_t* data, std::size_t bytes) {
  // step starts at 1 only to enter the loop. A short read is continued where it stopped, and a
  // read of 0 bytes ends the loop.
  for (std::size_t got = 0, step = 1; got < bytes && step > 0; got += step) step = stream.Read(data + got, bytes - got);
}

// An exception counts as a failed write, so the read loops still reach Fire and, in ReadSingles,
// the unlock at the end.
bool Append(velOutputStream& stream, const std::uint8_t* data, std::size_t bytes) {
  try {
    return stream.Write(data, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void tqDirectFloppy_W95::Open(const std::string& drive) {
  tqDirectDisk::Open(drive);
  for (char& c : Drive) c = char(std::toupper(static_cast<unsigned char>(c)));
  m_dos = System.Dos ? System.Dos() : nullptr;
  const bool letter = Drive.size() == 1 && Drive[0] >= 'A' && Drive[0] <= 'Z';
  // A drive that is not ready does not end Open; the checks below still run and may replace the
  // error.
  NotReady = !(m_dos && letter && m_dos->VolumeReady(Drive[0]));
  if (NotReady) RecordError(2);  // a later error replaces it
  IsOpen = false;
  if (!letter) {
    RecordError(3);
    return;
  }
  // DOS numbers drives from 1: A is 1 and C is 3. Zero is left to mean that no drive is set, which
  // LockVolume and UnlockVolume test.
  DriveNumber = Drive[0] - 'A' + 1;
  std::uint16_t dx = 0;
  if (!m_dos || !m_dos->DriveRemoteTest(DriveNumber, dx)) {
    RecordError(4);
    return;
  }
  if (dx & 0x8000) {
    RecordError(5);
    return;
  }
  IsOpen = true;
  std::array<std::uint8_t, dosblock::MediaIdSize> mediaId{};
  // Only a media ID that names a CD file system turns the drive away; a call that fails is no
  // error here.
  if (m_dos->GetMediaId(DriveNumber, mediaId) && IsCdFileSystem(mediaId)) {
    RecordError(6);
    IsOpen = false;
    return;
  }
  if (!ReadParameters()) return;
  std::array<std::uint8_t, dosblock::DriveMapSize> map{};
  // Class 2 tries the call with true first and falls back to false; other systems make only the
  // second call. If both fail, the drive stays open without an Int13Unit, and ProbeMedia is
  // skipped.
  if (!(Class2() && m_dos->GetDriveMapInfo(DriveNumber, true, map)) &&
      !m_dos->GetDriveMapInfo(DriveNumber, false, map)) {
    Int13Unit = -1;
    RecordError(Class2() ? 8 : 10);
    return;
  }
  Int13Unit = map[dosblock::DriveMapInt13Unit];
  ProbeMedia();
}

// Reads the sector count and size with the same order of calls as the drive map in Open. On
// failure it clears the drive number and closes the drive, so later reads, writes and locks are
// refused.
bool tqDirectFloppy_W95::ReadParameters() {
  std::array<std::uint8_t, dosblock::ParametersSize> block{};
  const bool ok = (Class2() && m_dos->GetDeviceParameters(DriveNumber, true, block)) ||
                  m_dos->GetDeviceParameters(DriveNumber, false, block);
  if (!ok) {
    RecordError(Class2() ? 7 : 9);
    DriveNumber = 0;
    Int13Unit = -1;
    SectorCount = 0;
    SectorSize = 0;
    IsOpen = false;
    return false;
  }
  // The 16-bit field is zero when the count does not fit in it. A floppy of 2880 sectors uses the
  // short field, a volume of 100000 sectors the 32-bit one.
  const std::uint16_t total16 = ReadLE16<dosblock::ParamTotalSectors16>(block);
  SectorCount = total16 ? total16 : ReadLE32<dosblock::ParamTotalSectors32>(block);
  SectorSize = ReadLE16<dosblock::ParamBytesPerSector>(block);
  return true;
}

// Takes lock levels 1, 2 and 3 in that order, all or none. Each level gained needs its own unlock,
// so a failure at level 3 is undone with two unlocks.
bool tqDirectFloppy_W95::LockVolume() {
  if (!m_dos || !m_dos->Available() || DriveNumber == 0) return false;
  if (!m_dos->LockLogicalVolume(DriveNumber, 1)) return false;
  if (!m_dos->LockLogicalVolume(DriveNumber, 2)) {
    m_dos->UnlockLogicalVolume(DriveNumber);
    return false;
  }
  if (!m_dos->LockLogicalVolume(DriveNumber, 3)) {
    m_dos->UnlockLogicalVolume(DriveNumber);
    m_dos->UnlockLogicalVolume(DriveNumber);
    return false;
  }
  Locked = true;
  return true;
}

void tqDirectFloppy_W95::UnlockVolume() {
  if (!m_dos || !m_dos->Available() || DriveNumber == 0) return;
  // One unlock for each of the three levels LockVolume took.
  for (int i = 0; i < 3; ++i) m_dos->UnlockLogicalVolume(DriveNumber);
  Locked = false;
}

// Class-2 reads: a failed request is retried one sector shorter, so a
// bad sector ends up alone in a one-sector step.
bool tqDirectFloppy_W95::ReadChunks(std::int64_t first, std::int64_t count, velOutputStream& stream) {
  const std::size_t sectorSize = std::size_t(SectorSize);
  std::vector<std::uint8_t> buffer(std::size_t(kReadRequest) * sectorSize);
  bool result = true;
  bool cont = true;
  for (std::int64_t done = 0; done < count && cont;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    auto n = std::uint16_t(std::min<std::int64_t>(count - done, kReadRequest));
    const auto start = std::uint32_t(first + done);
    bool ok = false;
    if (LockVolume()) {
      ok = m_dos->AbsoluteRead(DriveNumber, start, n, buffer.data(), false);
      // The first attempt alone decides the result: a request that succeeds only after being
      // shortened still makes the whole read return false.
      result = result && ok;
      // Say sectors 10 to 13 are asked for and 12 is bad: 4 and 3 sectors fail, 2 succeed. The
      // next step starts at 12, shrinks to one sector and fails, so 12 goes out as zeros and
      // reading resumes at 13.
      while (!ok && n > 1) {
        --n;
        std::fill(buffer.begin(), buffer.end(), 0);
        ok = m_dos->AbsoluteRead(DriveNumber, start, n, buffer.data(), false);
      }
      if (!ok) std::fill(buffer.begin(), buffer.end(), 0);
      UnlockVolume();
    } else {
      // Without the lock nothing is read, yet the n zeroed sectors are still written below, so the
      // image keeps its length.
      result = false;
    }
    const bool streamFailed = !Append(stream, buffer.data(), n * sectorSize);
    cont = Fire(streamFailed, ok, first + done, n);
    // n may have shrunk, so the next step starts right after the sectors just delivered.
    done += n;
  }
  return result;
}

bool tqDirectFloppy_W95::ReadSingles(std::int64_t first, std::int64_t count, velOutputStream& stream) {
  // Unlike ReadChunks, a refused lock ends the run before anything is written to the stream.
  if (!LockVolume()) return false;
  std::vector<std::uint8_t> sector(static_cast<std::size_t>(SectorSize));
  bool result = true;
  bool cont = true;
  for (std::int64_t i = 0; i < count && cont; ++i) {
    std::fill(sector.begin(), sector.end(), 0);
    const bool ok = m_dos->AbsoluteRead(DriveNumber, std::uint32_t(first + i), 1, sector.data(), true);
    if (!ok) std::fill(sector.begin(), sector.end(), 0);
    result = result && ok;
    const bool streamFailed = !Append(stream, sector.data(), sector.size());
    cont = Fire(streamFailed, ok, first + i, 1);
  }
  UnlockVolume();
  return result;
}

bool tqDirectFloppy_W95::ReadSectors(std::int64_t first, velOutputStream& stream, std::int64_t count) {
  // The last test also refuses a drive with no sectors, since even sector 0 is above -1.
  if (!IsOpen || SectorSize <= 0 || first < 0 || first > SectorCount - 1) return false;
  // A request past the end is cut: of 2880 sectors, 20 from 2870 become 10.
  count = std::min(count, SectorCount - first);
  if (!Class2()) return ReadSingles(first, count, stream);
  return ReadChunks(first, count, stream);
}

// Class-2 writes; each shorter retry steps the image back one sector,
// so the data stays aligned with the sectors written.
bool tqDirectFloppy_W95::WriteChunks(std::int64_t first, std::int64_t count, tqInputStream& stream) {
  const std::size_t sectorSize = std::size_t(SectorSize);
  std::vector<std::uint8_t> buffer(std::size_t(kWriteRequest) * sectorSize);
  bool result = true;
  bool cont = true;
  for (std::int64_t done = 0; done < count && cont;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    auto n = std::uint16_t(std::min<std::int64_t>(count - done, kWriteRequest));
    // The image is read before the lock is tried. If the lock fails, stream and done have both
    // moved on by n sectors and stay in step.
    FillFromStream(stream, buffer.data(), n * sectorSize);
    const auto start = std::uint32_t(first + done);
    bool ok = false;
    if (LockVolume()) {
      ok = m_dos->AbsoluteWrite(DriveNumber, start, n, buffer.data(), false);
      result = result && ok;
      while (!ok && n > 1) {
        // The buffer needs no refill, because its first n sectors are still the right ones. If 4
        // sectors were read and 3 get written, the stream stands one sector back and the next step
        // begins with the fourth.
        stream.Seek(-std::int64_t(sectorSize));
        --n;
        ok = m_dos->AbsoluteWrite(DriveNumber, start, n, buffer.data(), false);
      }
      UnlockVolume();
    } else {
      result = false;
    }
    cont = Fire(false, ok, first + done, n);
    done += n;
  }
  return result;
}

bool tqDirectFloppy_W95::WriteSingles(std::int64_t first, std::int64_t count, tqInputStream& stream) {
  if (!LockVolume()) return false;
  std::vector<std::uint8_t> sector(static_cast<std::size_t>(SectorSize));
  bool result = true;
  bool cont = true;
  for (std::int64_t i = 0; i < count && cont; ++i) {
    std::fill(sector.begin(), sector.end(), 0);
    FillFromStream(stream, sector.data(), sector.size());
    // A failed sector is not tried again here. The stream has already moved past it, so the next
    // sector still gets its own data.
    const bool ok = m_dos->AbsoluteWrite(DriveNumber, std::uint32_t(first + i), 1, sector.data(), true);
    result = result && ok;
    cont = Fire(false, ok, first + i, 1);
  }
  UnlockVolume();
  return result;
}

bool tqDirectFloppy_W95::WriteSectors(std::int64_t first, tqInputStream& stream, std::int64_t count) {
  if (!IsOpen || SectorSize <= 0 || first < 0 || first > SectorCount - 1) return false;
  // The same cut as in ReadSectors keeps a longer image from being written past the end of the
  // drive.
  count = std::min(count, SectorCount - first);
  if (!Class2()) return WriteSingles(first, count, stream);
  return WriteChunks(first, count, stream);
}

}  // namespace vel
