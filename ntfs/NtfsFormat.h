#pragma once
// The NTFS format layer: the boot sector's geometry, update-sequence fixups of FILE
// and INDX records, the attributes of a record one checked at a time, runlists,
// attribute lists, index nodes and LZNT1. No image, no entries: bytes in, facts
// or a reason out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ByteReader.h"
#include "common/DateTime.h"
#include "ntfs/NtfsLayout.h"

namespace vel {

using NtfsBootSector = std::array<std::uint8_t, ntfs::boot::Size>;

inline std::uint64_t NtfsLE64(const std::uint8_t* p) { return LE32(p) | (std::uint64_t(LE32(p + 4)) << 32); }

struct NtfsGeometry {
  std::uint32_t SectorSize = 0;
  std::uint32_t ClusterSize = 0;
  std::uint64_t TotalSectors = 0;
  std::uint64_t MftCluster = 0;
  std::uint64_t MftMirrCluster = 0;
  std::uint32_t RecordSize = 0;
  std::uint32_t IndexBlockSize = 0;
  std::uint64_t SerialNumber = 0;
  std::uint64_t VolumeBytes() const { return TotalSectors * SectorSize; }
  std::uint64_t ClusterCount() const { return VolumeBytes() / ClusterSize; }
};

// The geometry of an NTFS boot sector, or none when the sector is not one (name,
// signature, sizes outside their limits, MFT outside the volume).
std::optional<NtfsGeometry> ParseNtfsBootSector(const NtfsBootSector& sector);

// Checks and undoes the update sequence of a FILE or INDX record in place. Empty
// when the record is whole, else why not ("the record has no FILE magic", "sector 3
// of the record was not written with the rest").
std::string ApplyFixups(std::uint8_t* data, std::size_t size, std::string_view magic);

// One attribute of a record, its header checked against the record.
struct NtfsAttribute {
  std::uint32_t Type = 0;
  std::u16string Name;
  std::uint16_t Flags = 0;
  std::uint16_t Id = 0;
  bool NonResident = false;
  ByteView Value;  // resident
  // Non-resident
  std::int64_t FirstVcn = 0;
  std::int64_t LastVcn = -1;
  ByteView Runlist;
  std::uint16_t CompressionUnit = 0;
  std::uint64_t AllocatedSize = 0;
  std::uint64_t DataSize = 0;
  std::uint64_t InitializedSize = 0;
  std::uint32_t RecordOffset = 0;  // where the attribute lies in its record
};

// Walks the attributes of a record whose fixups were applied. Next gives the next
// attribute, or none at the end marker or at the first one that does not fit
// (Error then says why).
class NtfsAttributeWalk {
public:
  explicit NtfsAttributeWalk(ByteView record);
  std::optional<NtfsAttribute> Next();
  const std::string& Error() const { return m_error; }

private:
  ByteView m_record;
  std::size_t m_offset = 0;
  std::size_t m_end = 0;
  int m_count = 0;
  std::string m_error;
};

// A run of clusters: Lcn -1 for a sparse run (zeros, nothing stored).
struct NtfsRun {
  std::int64_t Vcn = 0;
  std::int64_t Lcn = -1;
  std::int64_t Length = 0;
};

// Decodes a runlist starting at firstVcn and appends its runs; clusterCount bounds
// every LCN. Empty when it was read to its end, else why it stopped (the runs
// before are kept).
std::string DecodeRunlist(ByteView runlist, std::int64_t firstVcn, std::uint64_t clusterCount,
                          std::vector<NtfsRun>& out);

struct NtfsAttrListEntry {
  std::uint32_t Type = 0;
  std::u16string Name;
  std::int64_t FirstVcn = 0;
  std::uint64_t Record = 0;  // file reference
  std::uint16_t Id = 0;
};

// The entries of an $ATTRIBUTE_LIST value; empty reason when all were read.
std::string ParseAttributeList(ByteView value, std::vector<NtfsAttrListEntry>& out);

struct NtfsIndexEntry {
  std::uint64_t FileReference = 0;
  ByteView Key;
  std::int64_t SubnodeVcn = -1;
};

// The entries of an index node (node starts at its node header); the last entry's
// subnode is given with an empty key. Empty reason when the node was whole.
std::string ParseIndexNode(ByteView node, std::vector<NtfsIndexEntry>& out);

// A $FILE_NAME value (or index key).
struct NtfsFileName {
  std::uint64_t Parent = 0;
  std::uint64_t Created = 0, Modified = 0, Accessed = 0;
  std::uint64_t DataSize = 0;
  std::uint32_t Flags = 0;
  std::uint8_t Namespace = 0;
  std::u16string Name;
};
std::optional<NtfsFileName> ParseFileName(ByteView value);

// The target of a symbolic link or junction's reparse data ("/"-separated, as
// its print name gives it), or "" for any other reparse point.
std::string ReparseLinkTarget(ByteView value);

// The target of an Interix symbolic link's data ("/"-separated as stored), or
// none when the data is not one.
std::optional<std::string> InterixLinkTarget(ByteView data);

// Decompresses one LZNT1 compression unit into out (its size: the unit's bytes).
// Bytes not produced are left as they are (the caller zero-fills). False when the
// stream is malformed; produced receives the bytes written.
bool Lznt1Decompress(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                     std::size_t& produced);

// 100 ns intervals since 1601-01-01 UTC as local time; DefaultEntryDate for 0 or
// a value out of range.
TDateTime NtfsTimeToDateTime(std::uint64_t value);

}  // namespace vel
