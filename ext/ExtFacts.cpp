// The facts `info` and the properties window show for an ext2/3/4 volume.
#include <cstdio>
#include <optional>

#include "common/DateTime.h"
#include "ext/vel_DiskImageExt.h"

namespace vel {

using namespace ext;

namespace {

// The 16 bytes print in stored order with no swapping, grouped 4-2-2-2-6. The text is 36
// characters, so it fits the 40-byte buffer with its terminator.
std::string UuidText(const std::array<std::uint8_t, sb::UuidWidth>& u) {
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  return text;
}

// Zero is taken as "not set", so a real time of exactly 1970-01-01 00:00:00 UTC also shows as
// "never". Seconds that cannot be turned into a date are shown as the bare number.
std::string TimeText(std::int64_t seconds) {
  if (seconds == 0) return "never";
  const auto value = UnixToLocalDateTime(seconds);
  return value ? FormatIsoDateTimeText(*value) : std::to_string(seconds);
}

const char* CreatorText(std::uint32_t os) {
  switch (os) {
    case 0: return "Linux";
    case 1: return "Hurd";
    case 2: return "Masix";
    case 3: return "FreeBSD";
    case 4: return "Lites";
    default: return "unknown";
  }
}

// Local time to the nanosecond: "2017-07-14T04:40:00.123456789".
std::string NanosecondText(const ExtInode::Time& t) {
  // ParseExtInode fills the creation time only when the inode's extra fields reach that far, so
  // this case shows up for small inodes.
  if (!t.Present) return "none";
  const auto value = UnixToLocalDateTime(t.Seconds);
  if (!value) return std::to_string(t.Seconds) + " s";
  char fraction[16];
  // The zero padding makes the digits a true decimal fraction: 5 ns gives ".000000005".
  // ParseExtInode caps the value at 999999999, so nine digits are enough.
  std::snprintf(fraction, sizeof fraction, ".%09u", t.Nanoseconds);
  return FormatIsoDateTimeText(*value) + fraction;
}

// Names come out in table order, whatever the bit order. A bit without a table row is dropped
// silently, so flags made up only of such bits read "none".
std::string InodeFlagsText(std::uint32_t flags) {
  struct Name {
    std::uint32_t bit;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {0x00000010, "immutable"},
      {0x00000020, "append only"},
      {0x00000040, "no dump"},
      {0x00000080, "no atime"},
      {inode::FlagEncrypted, "encrypted"},
      {inode::FlagIndex, "hashed folder"},
      {inode::FlagHugeFile, "huge file"},
      {inode::FlagExtents, "extents"},
      {inode::FlagEaInode, "attribute inode"},
      {inode::FlagInlineData, "inline data"},
      {0x20000000, "project inherit"},
      {0x40000000, "casefold"},
  };
  std::string text;
  for (const Name& n : kNames)
    if (flags & n.bit) text += (text.empty() ? "" : ", ") + std::string(n.name);
  return text.empty() ? "none" : text;
}

}  // namespace

// Builds the text in the style of ls, then adds the bits in octal: a regular file with permissions
// 0755 gives "-rwxr-xr-x (0755)". An unknown type shows as '?'.
std::string ExtModeText(std::uint16_t mode) {
  char type = '?';
  switch (mode & inode::TypeMask) {
    case inode::TypeFile: type = '-'; break;
    case inode::TypeFolder: type = 'd'; break;
    case inode::TypeLink: type = 'l'; break;
    case inode::TypeCharDevice: type = 'c'; break;
    case inode::TypeBlockDevice: type = 'b'; break;
    case inode::TypeFifo: type = 'p'; break;
    case inode::TypeSocket: type = 's'; break;
    default: break;
  }
  std::string text(1, type);
  const char* letters = "rwxrwxrwx";
  // The mask runs from 0400 (owner read) down to 0001 (others execute). The type letter holds
  // place 0, so letter i lands at i + 1 and the three execute letters sit at places 3, 6 and 9.
  for (int i = 0; i < 9; ++i) text += (mode & (0400 >> i)) ? letters[i] : '-';
  // Set-user-id, set-group-id and sticky take the execute places.
  if (mode & 04000) text[3] = (mode & 0100) ? 's' : 'S';
  // A small letter means the execute bit is set as well, a capital one that it is not: 02644 on a
  // regular file gives "-rw-r-Sr--".
  if (mode & 02000) text[6] = (mode & 0010) ? 's' : 'S';
  if (mode & 01000) text[9] = (mode & 0001) ? 't' : 'T';
  char octal[16];
  std::snprintf(octal, sizeof octal, " (%04o)", unsigned(mode & inode::PermissionMask));
  return text + octal;
}

// The state bits are tested independently, so "clean, errors found" is a possible result. Recovery
// is asked of NeedsRecovery() and can be added to any of them.
std::string ExtStateText(const ExtSuperblock& s) {
  std::string text = (s.State & sb::StateClean) ? "clean" : "not clean";
  if (s.State & sb::StateErrors) text += ", errors found";
  if (s.State & sb::StateOrphans) text += ", orphans being recovered";
  if (s.NeedsRecovery()) text += ", needs recovery";
  return text;
}

// Tests metadata_csum first, in the same order as ExtGroupDescriptorChecksum, so the text names
// the method that function uses when both features are set.
std::string ExtChecksumText(const ExtSuperblock& s) {
  if (s.HasMetadataCsum()) return "metadata_csum (crc32c)";
  if (s.HasGdtCsum()) return "uninit_bg (crc16 of the group descriptors)";
  return "none";
}

// Gives no facts when the entry has no readable inode. The storage tests go from the most special
// case to the general one, and "block map" is what remains when none of them holds.
TFacts velDiskImageExt::EntryFacts(const velDiskImageFile& entry) {
  const std::optional<ExtInode> in = InodeOf(entry);
  if (!in) return {};
  std::string storage = "block map";
  if (in->HasInlineData())
    storage = "inline in the inode";
  else if (in->IsFastLink())
    storage = "target in the inode";
  else if (in->UsesExtents())
    storage = "extent tree";
  // Inline data and short link targets occupy the inode itself, and devices, pipes and sockets
  // have no data blocks, so there is no map to count runs in.
  if (!in->HasInlineData() && !in->IsFastLink() && (in->IsFile() || in->IsFolder() || in->IsLink())) {
    const ExtFileMap map = m_volume->MapFile(*in);
    storage += ", " + std::to_string(map.Runs.size()) + (map.Runs.size() == 1 ? " run" : " runs");
  }
  char offset[32];
  // At least eight hexadecimal digits with an "h" behind them: 20480 prints as "00005000h".
  // InodeOffset includes DataOffset, which ListAreas subtracts to get a position within the
  // volume.
  std::snprintf(offset, sizeof offset, "%.8llXh", static_cast<unsigned long long>(m_volume->InodeOffset(in->Number)));
  return {
      IntegerFact("Inode", "inode", in->Number),
      TextFact("Inode Offset", "inode_offset", offset),
      TextFact("Mode", "mode", ExtModeText(in->Mode)),
      IntegerFact("Owner", "uid", in->Uid),
      IntegerFact("Group", "gid", in->Gid),
      IntegerFact("Links", "links", in->LinksCount),
      TextFact("Modified", "modified", NanosecondText(in->Modified)),
      TextFact("Changed", "changed", NanosecondText(in->Changed)),
      TextFact("Accessed", "accessed", NanosecondText(in->Accessed)),
      TextFact("Created", "created", NanosecondText(in->Created)),
      TextFact("Flags", "flags", InodeFlagsText(in->Flags)),
      TextFact("Data", "storage", storage),
  };
}

// Without an open volume the list is empty. GroupFact and GroupEndFact bracket the rest, so a new
// fact belongs between them.
TFacts velDiskImageExt::Facts() const {
  if (!m_volume) return {};
  const ExtSuperblock& s = m_volume->Super();
  // The group number is read from the superblock in use, so for a backup it is the number recorded
  // in that copy.
  const std::string superblock =
      m_volume->BackupSuperblockUsed() ? "backup in group " + std::to_string(s.BlockGroupNumber) : "primary";
  // The groups per flex group are stored as a power of two: 4 means 16 groups, 0 means 1. The
  // parser takes this byte unchecked, so the mask with 31 keeps the shift below the width of the
  // 64-bit value.
  return {
      GroupFact("ext"),
      TextFact("ext version", "version", ExtFlavour(s)),
      TextFact("Volume name", "volume_name", s.VolumeName),
      TextFact("UUID", "uuid", UuidText(s.Uuid)),
      TextFact("State", "state", ExtStateText(s)),
      FlagFact("Needs recovery", "needs_recovery", s.NeedsRecovery()),
      TextFact("Features", "features", ExtFeatureNames(s)),
      TextFact("Checksums", "checksums", ExtChecksumText(s)),
      IntegerFact("Block size", "block_size", s.BlockSize),
      IntegerFact("Blocks", "blocks", std::int64_t(s.BlocksCount)),
      IntegerFact("Free blocks", "free_blocks", std::int64_t(s.FreeBlocks)),
      IntegerFact("Inodes", "inodes", s.InodesCount),
      IntegerFact("Free inodes", "free_inodes", s.FreeInodes),
      IntegerFact("Inode size", "inode_size", s.InodeSize),
      IntegerFact("Block groups", "groups", s.GroupCount),
      IntegerFact("Blocks per group", "blocks_per_group", s.BlocksPerGroup),
      IntegerFact("Inodes per group", "inodes_per_group", s.InodesPerGroup),
      IntegerFact("Group descriptor size", "descriptor_size", s.DescriptorSize),
      IntegerFact("Groups per flex group", "groups_per_flex", std::int64_t(1) << (s.LogGroupsPerFlex & 31)),
      TextFact("Superblock", "superblock", superblock),
      TextFact("Created", "created", TimeText(s.MkfsTime)),
      TextFact("Last written", "last_written", TimeText(s.WriteTime)),
      TextFact("Last mounted", "last_mounted", TimeText(s.MountTime)),
      TextFact("Last mounted on", "last_mounted_on", s.LastMounted),
      IntegerFact("Mount count", "mount_count", s.MountCount),
      TextFact("Creator OS", "creator_os", CreatorText(s.CreatorOs)),
      GroupEndFact(),
  };
}

}  // namespace vel
