// The facts `info` and the properties window show for an ext2/3/4 volume.
#include <cstdio>

#include "common/DateTime.h"
#include "ext/vel_DiskImageExt.h"

namespace vel {

using namespace ext;

namespace {

std::string UuidText(const std::array<std::uint8_t, sb::UuidWidth>& u) {
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  return text;
}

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

}  // namespace

std::string ExtStateText(const ExtSuperblock& s) {
  std::string text = (s.State & sb::StateClean) ? "clean" : "not clean";
  if (s.State & sb::StateErrors) text += ", errors found";
  if (s.State & sb::StateOrphans) text += ", orphans being recovered";
  if (s.NeedsRecovery()) text += ", needs recovery";
  return text;
}

std::string ExtChecksumText(const ExtSuperblock& s) {
  if (s.HasMetadataCsum()) return "metadata_csum (crc32c)";
  if (s.HasGdtCsum()) return "uninit_bg (crc16 of the group descriptors)";
  return "none";
}

TFacts velDiskImageExt::Facts() const {
  if (!m_volume) return {};
  const ExtSuperblock& s = m_volume->Super();
  const std::string superblock =
      m_volume->BackupSuperblockUsed() ? "backup in group " + std::to_string(s.BlockGroupNumber) : "primary";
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
