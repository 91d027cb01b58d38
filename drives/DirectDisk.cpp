/*
 * Identifies a drive and its medium, and turns failures into numbered messages in ErrorDesc. Open
 * must come first: it sets Drive, which the messages quote, and Kind, by which ProbeMedia chooses
 * between looking for an ISO volume descriptor and reading the boot sector. Both probes and
 * ReadData get their bytes through ReadSectors, which here delivers nothing and returns false.
 * What the probes learn stays in the object as SectorSize, SectorCount, Kind and the descriptor
 * offsets.
 */
#include "drives/DirectDisk.h"

#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"
#include "iso/IsoLayout.h"

namespace vel {
namespace {

constexpr int kDriveErrorSource = 1;
constexpr std::int64_t kProbeCdSectorSize = kIsoSectorBytes;
constexpr std::int64_t kProbeCdSectorCount = 271;  // also the last descriptor sector looked at
constexpr std::size_t kMediaDescriptorByte = 21;   // of a FAT boot sector

// A message template: %s stands for the drive and %d for a code or sector number. The internal
// flag is passed on with the error.
struct ErrorRow {
  int number;
  const char* text;
  bool internal;
};

constexpr char kNotReady[] = "Drive %s is not ready.";
constexpr char kSubstituted[] = "Drive %s is substituted. Vellicor cannot capture substituted drives.";
constexpr char kVirtual[] = "%s: is a virtual drive. Vellicor does not support virtual drives.";
constexpr char kInvalidParameters[] = "Drive %s has invalid parameters.";
constexpr char kCdUnsupported[] = "CD-ROM disk in drive %s is not supported: unable to obtain logical parameters.";

// Numbers may share a text, as 7 to 10 do, so the number alone tells those cases apart. A number
// not listed, such as 15, yields an empty text and counts as not internal.
constexpr ErrorRow kErrors[] = {
    {1, "An unknown error has occurred during requesting parameters of drive %s:", true},
    {2, kNotReady, false},
    {3, "Drive %s has invalid drive letter.", true},
    {4, "Drive %s has invalid flags.", true},
    {5, kSubstituted, false},
    {6, "Drive %s has invalid file system.", true},
    {7, kInvalidParameters, true},
    {8, kInvalidParameters, true},
    {9, kInvalidParameters, true},
    {10, kInvalidParameters, true},
    {11, kNotReady, false},
    {12, kVirtual, false},
    {13, kVirtual, true},
    {14, kNotReady, false},
    {16, "Access denied to drive %s. System error code: %d", true},
    {17, kSubstituted, false},
    {18, kCdUnsupported, true},
    {19, kCdUnsupported, true},
    {20, "An error has occurred during reading sector %d from drive %s", true},
};

const ErrorRow* FindError(int number) {
  for (const auto& row : kErrors)
    if (row.number == number) return &row;
  return nullptr;
}

// Leaves the text alone when the placeholder is absent, so a code given for a message without %d
// is dropped.
void ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
  if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::string DriveErrorText(int number, const std::string& drive, std::int64_t code) {
  const ErrorRow* row = FindError(number);
  if (!row) return {};
  std::string text = row->text;
  // The code goes in before the drive, so a drive name containing "%d" is not altered. Number 20
  // with drive D: and code 16 reads "An error has occurred during reading sector 16 from drive
  // D:".
  ReplaceFirst(text, "%d", std::to_string(code));
  ReplaceFirst(text, "%s", drive);
  return text;
}

bool IsInternalDriveError(int number) {
  const ErrorRow* row = FindError(number);
  return row && row->internal;
}

void tqDirectDisk::RecordError(int number, std::int64_t code) {
  ErrorDesc.SetError(DriveErrorText(number, Drive, code), kDriveErrorSource, number, IsInternalDriveError(number));
}

void tqDirectDisk::Open(const std::string& drive) {
  Drive = drive;
  // When no DriveType function is set the type is Unknown, and Kind becomes DriveNone.
  const TDriveType type = System.DriveType ? System.DriveType(drive) : TDriveType::Unknown;
  switch (type) {
    case TDriveType::Removable: Kind = DriveRemovable; break;
    case TDriveType::Fixed: Kind = DriveHardDisk; break;
    case TDriveType::CdRom: Kind = DriveCdRom; break;
    default: Kind = DriveNone; break;
  }
  RecordError(1);
}

bool tqDirectDisk::ReadSectors(std::int64_t, velOutputStream&, std::int64_t) { return false; }
bool tqDirectDisk::WriteSectors(std::int64_t, tqInputStream&, std::int64_t) { return false; }

// Rounds up to whole sectors and cuts the result to the bytes asked for: 5000 bytes in 2048-byte
// sectors read 3 sectors, 6144 bytes. The result tells whether the output stream took the data,
// not whether every sector was read.
bool tqDirectDisk::ReadData(std::int64_t first, velOutputStream& stream, std::int64_t byteCount) {
  if (SectorSize <= 0 || byteCount < 0) return false;
  try {
    velMemoryStream buffer;
    ReadSectors(first, buffer, (byteCount + SectorSize - 1) / SectorSize);
    buffer.Bytes.resize(std::size_t(byteCount));  // what could not be read stays zero
    return stream.Write(buffer.Bytes.data(), buffer.Bytes.size());
  } catch (const std::exception&) {
    return false;
  }
}

// The handler can clear cont, which it gets by reference, to ask for a stop; without a handler the
// answer is to go on.
bool tqDirectDisk::Fire(bool streamFailed, bool ok, std::int64_t first, std::int64_t count) {
  bool cont = true;
  if (OnSectors) OnSectors(streamFailed, ok, first, count, cont);
  return cont;
}

bool tqDirectDisk::ParseVolumeDescriptor(const std::vector<std::uint8_t>& buffer, VolumeDescriptorFacts& facts) {
  if (buffer.empty()) return false;
  // Set before any return, so the caller learns of a terminator even though the result is false.
  // The other facts are written only on success.
  facts.TerminatorSeen = buffer[0] == vd::TypeTerminator;
  if (buffer[0] != vd::TypePrimary || buffer.size() < kIsoSectorBytes) return false;
  IsoDescriptor d;
  std::copy_n(buffer.begin(), d.size(), d.begin());
  if (!IsPrimaryVolumeDescriptor(d)) return false;
  facts.VolumeSpaceSize = ReadLE32<vd::VolumeSpaceSize>(d);
  facts.LogicalBlockSize = ReadLE16<vd::LogicalBlockSize>(d);
  std::string id(reinterpret_cast<const char*>(d.data() + vd::ApplicationId), vd::LongIdWidth);
  // The field is padded with spaces. If it holds nothing else, npos + 1 wraps to 0 and the id
  // becomes empty.
  id.erase(id.find_last_not_of(' ') + 1);
  facts.ApplicationId = id;
  return true;
}

void tqDirectDisk::ProbeVolumeDescriptors() {
  // Provisional values for the search itself; SectorCount is also its last sector. An accepted
  // descriptor replaces both below.
  SectorSize = std::int32_t(kProbeCdSectorSize);
  SectorCount = kProbeCdSectorCount;
  VolumeDescriptorFacts facts;
  bool accepted = false;
  try {
    // Stops at the first primary descriptor accepted, at a terminator, or after the last sector.
    for (std::int64_t s = kFirstDescriptorSector; !facts.TerminatorSeen && !accepted && s <= SectorCount; ++s) {
      velMemoryStream buffer;
      ReadSectors(s, buffer, 1);
      accepted = ParseVolumeDescriptor(buffer.Bytes, facts);
      if (accepted) {
        if (FirstPrimaryOffset < 0) FirstPrimaryOffset = s * SectorSize;
        PrimaryOffset = s * SectorSize;
      }
    }
  } catch (const std::exception&) {
    SectorSize = 0;
    SectorCount = 0;
    RecordError(18);
    return;
  }
  if (accepted) {
    SectorSize = facts.LogicalBlockSize;
    SectorCount = facts.VolumeSpaceSize;
    ApplicationId = facts.ApplicationId;
  }
  // A descriptor can be accepted and still state a zero block size or volume size, which is
  // unusable.
  if (SectorSize < 1 || SectorCount < 1) RecordError(19);
}

void tqDirectDisk::ProbeBootSector() {
  velMemoryStream sector;
  try {
    ReadSectors(0, sector, 1);
  } catch (const std::exception&) {
    RecordError(20, 0);  // the sector that failed is sector 0
    return;
  }
  // Needs at least 22 bytes; with fewer, Kind stays as Open set it, as it does for a descriptor
  // byte not listed below.
  if (sector.Bytes.size() <= kMediaDescriptorByte) return;
  switch (sector.Bytes[kMediaDescriptorByte]) {
    case 0xF0:
    case 0xF9: Kind = DriveFloppy35; break;
    case 0xF8: Kind = DriveHardDisk; break;
    case 0xFC:
    case 0xFD:
    case 0xFE:
    case 0xFF: Kind = DriveFloppy525; break;
    default: break;
  }
}

void tqDirectDisk::ProbeMedia() {
  // The handler is set aside so that it hears nothing of the probe's own reads, and it is put back
  // at the end.
  TSectorsEvent saved = std::move(OnSectors);
  OnSectors = nullptr;
  // -1 means that no primary descriptor was found; resetting keeps an earlier disc's offsets from
  // surviving.
  FirstPrimaryOffset = -1;
  PrimaryOffset = -1;
  if (Kind == DriveCdRom)
    ProbeVolumeDescriptors();
  else
    ProbeBootSector();
  OnSectors = std::move(saved);
}

}  // namespace vel
