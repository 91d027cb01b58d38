// Parsing and checking of the superblock, group descriptors, inodes, extent
// nodes, folder blocks and in-inode attributes of ext2/3/4 volumes, and their
// checksums.
#include "ext/ExtFormat.h"

#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"

namespace vel {

using namespace ext;

namespace {

// Tables for taking CRC-32C eight bytes at a time. t[0] is the usual one-byte table, and t[s][i]
// is the effect of byte i followed by s zero bytes.
struct Crc32cTables {
  std::uint32_t t[8][256];
  Crc32cTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // One step per bit, lowest bit first, which is why the polynomial appears in its
      // bit-reversed form.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[0][i] = c;
    }
    // Each table extends the one before it and looks up t[0] at arbitrary places, so t[0] must be
    // complete first and s must run upwards.
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

// One-byte table for the bit-reversed CRC-16 with polynomial 0xA001. The working value is 32 bits
// wide but stays within 16, so the narrowing loses nothing.
struct Crc16Table {
  std::uint16_t t[256];
  Crc16Table() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
      t[i] = std::uint16_t(c);
    }
  }
};

// A name that fills its whole field has no zero byte behind it, so the width also ends the scan:
// 16 used bytes out of 16 give 16 characters.
std::string Terminated(const std::uint8_t* p, std::size_t width) {
  std::size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// v & (v - 1) clears the lowest set bit, which leaves zero only for a single bit; zero itself is
// ruled out separately.
bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// true when n is a power of base (1 included).
bool IsPowerOf(std::uint32_t n, std::uint32_t base) {
  while (n > 1 && n % base == 0) n /= base;
  // What is left after dividing out the base decides: 49 by 7 leaves 1 and passes, 45 by 3 leaves
  // 5 and fails, and 0 skips the loop and fails.
  return n == 1;
}

}  // namespace

// Continues from crc and inverts nothing at either end. A caller starts with ~0u or a seed and can
// pass the result back in, so hashing two pieces in turn equals hashing them joined.
std::uint32_t ExtCrc32c(std::uint32_t crc, const std::uint8_t* p, std::size_t size) {
  // Built once, on the first call; the language makes this initialisation safe when several
  // threads arrive together.
  static const Crc32cTables tables;
  const auto& t = tables.t;
  // Whole groups of eight go through the tables and the loop below takes the rest: 20 bytes are
  // two rounds here and four single bytes. The split does not change the result.
  while (size >= 8) {
    const std::uint32_t lo = LE32(p) ^ crc, hi = LE32(p + 4);
    // The first byte has seven more behind it in the group and so uses t[7], the last one t[0].
    // The running crc is already mixed into lo and touches only the first four bytes.
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

// Chains like ExtCrc32c: the start value comes from the caller and the result is returned without
// a final inversion.
std::uint16_t ExtCrc16(std::uint16_t crc, const std::uint8_t* p, std::size_t size) {
  static const Crc16Table table;
  while (size-- > 0) crc = std::uint16_t((crc >> 8) ^ table.t[(crc ^ *p++) & 0xFF]);
  return crc;
}

// Tells which groups carry a superblock copy. With sparse_super these are 0, 1 and the powers of
// 3, 5 and 7, so 0, 1, 3, 5, 7, 9, 25, 27, 49 and so on; without it, every group has one.
bool ExtSuperblock::GroupHasSuperblock(std::uint32_t group) const {
  if (group == 0) return true;
  // sparse_super2 replaces the power rule and so is tested first. An entry of 0 adds nothing,
  // since group 0 has already returned.
  if (Compat & feature::CompatSparseSuper2) return group == BackupGroups[0] || group == BackupGroups[1];
  if (!(RoCompat & feature::RoCompatSparseSuper)) return true;
  return group == 1 || IsPowerOf(group, 3) || IsPowerOf(group, 5) || IsPowerOf(group, 7);
}

// Superblock is set only when all checks pass; otherwise Problem says which one failed first. A
// wrong checksum does not fail the parse but is recorded in ChecksumValid. Later checks rely on
// values settled by earlier ones, so their order matters.
ExtSuperblockResult ParseExtSuperblock(const ExtSuperblockBytes& b) {
  ExtSuperblockResult r;
  const auto fail = [&r](std::string why) {
    r.Problem = std::move(why);
    return r;
  };
  if (ReadLE16<sb::Magic>(b) != sb::kMagic) return fail("the superblock's magic number is wrong");
  ExtSuperblock s;
  s.Incompat = ReadLE32<sb::FeatureIncompat>(b);
  s.Compat = ReadLE32<sb::FeatureCompat>(b);
  s.RoCompat = ReadLE32<sb::FeatureRoCompat>(b);
  const std::uint32_t logBlock = ReadLE32<sb::LogBlockSize>(b);
  // Must come before the shift, because the field can hold any 32-bit number and a shift by 32 or
  // more is undefined. A value of 0 gives 1024 bytes, 2 gives 4096 and 6 gives 65536.
  if (logBlock > sb::MaxLogBlockSize) return fail("the block size is larger than 64 KiB");
  s.BlockSize = 1024u << logBlock;
  s.InodesCount = ReadLE32<sb::InodesCount>(b);
  s.BlocksCount = ReadLE32<sb::BlocksCountLo>(b);
  s.FreeBlocks = ReadLE32<sb::FreeBlocksLo>(b);
  // The high halves count only with the 64bit feature, so the feature words have to be read before
  // this.
  if (s.Has64Bit()) {
    s.BlocksCount |= std::uint64_t(ReadLE32<sb::BlocksCountHi>(b)) << 32;
    s.FreeBlocks |= std::uint64_t(ReadLE32<sb::FreeBlocksHi>(b)) << 32;
  }
  s.FreeInodes = ReadLE32<sb::FreeInodes>(b);
  s.FirstDataBlock = ReadLE32<sb::FirstDataBlock>(b);
  s.BlocksPerGroup = ReadLE32<sb::BlocksPerGroup>(b);
  s.InodesPerGroup = ReadLE32<sb::InodesPerGroup>(b);
  s.Revision = ReadLE32<sb::Revision>(b);
  s.State = ReadLE16<sb::State>(b);
  s.MountCount = ReadLE16<sb::MountCount>(b);
  s.BlockGroupNumber = ReadLE16<sb::BlockGroupNumber>(b);
  s.CreatorOs = ReadLE32<sb::CreatorOs>(b);
  std::memcpy(s.Uuid.data(), b.data() + sb::Uuid, sb::UuidWidth);
  s.VolumeName = Terminated(b.data() + sb::VolumeName, sb::VolumeNameWidth);
  s.LastMounted = Terminated(b.data() + sb::LastMounted, sb::LastMountedWidth);
  s.ReservedGdtBlocks = ReadLE16<sb::ReservedGdtBlocks>(b);
  s.FirstMetaGroup = ReadLE32<sb::FirstMetaGroup>(b);
  s.LogGroupsPerFlex = ReadU8<sb::LogGroupsPerFlex>(b);
  s.JournalInode = ReadLE32<sb::JournalInode>(b);
  s.BackupGroups[0] = ReadLE32<sb::BackupGroups>(b);
  s.BackupGroups[1] = ReadLE32<sb::BackupGroups + 4>(b);
  // The low word is signed and the extra byte adds multiples of 2^32: low 0x80000000 with high 1
  // gives -2147483648 + 4294967296 = 2147483648, a time in 2038.
  const auto time = [&b](std::size_t lo, std::size_t hi) {
    return std::int64_t(std::int32_t(LE32(b.data() + lo))) + (std::int64_t(b[hi]) << 32);
  };
  s.MkfsTime = time(sb::MkfsTime, sb::MkfsTimeHi);
  s.WriteTime = time(sb::WriteTime, sb::WriteTimeHi);
  s.MountTime = time(sb::MountTime, sb::MountTimeHi);
  s.LastCheck = time(sb::LastCheck, sb::LastCheckHi);

  // Revision 0 volumes have fixed values for these two, so the fields are read only for later
  // revisions.
  if (s.Revision == 0) {
    s.InodeSize = sb::GoodOldInodeSize;
    s.FirstInode = sb::GoodOldFirstInode;
  } else {
    s.InodeSize = ReadLE16<sb::InodeSize>(b);
    s.FirstInode = ReadLE32<sb::FirstInode>(b);
  }
  // A power of two no larger than the block means that inode records fill a block exactly and none
  // crosses its end. The lower limit lets ParseExtInode read all base fields.
  if (s.InodeSize < sb::GoodOldInodeSize || !IsPowerOfTwo(s.InodeSize) || s.InodeSize > s.BlockSize)
    return fail("the inode size " + std::to_string(s.InodeSize) + " is impossible");
  // A group's blocks and inodes each have one bitmap block of bits.
  const std::uint64_t bitsPerBlock = std::uint64_t(s.BlockSize) * 8;
  // With bigalloc a bitmap bit stands for a cluster of blocks, so a group may hold more blocks
  // than one bitmap block has bits. Otherwise 4096-byte blocks allow 32768 blocks per group.
  const bool bigalloc = (s.RoCompat & feature::RoCompatBigalloc) != 0;
  if (s.BlocksPerGroup == 0 || (!bigalloc && s.BlocksPerGroup > bitsPerBlock))
    return fail("the number of blocks per group is impossible");
  if (s.InodesPerGroup == 0 || s.InodesPerGroup > bitsPerBlock)
    return fail("the number of inodes per group is impossible");
  // Keeps the unsigned subtraction in the group count from wrapping.
  if (s.FirstDataBlock >= s.BlocksCount) return fail("the first data block lies past the last block");
  // Rounds up, as the last group may be short: 20000 blocks with first block 1 and 8192 per group
  // give 3 groups.
  const std::uint64_t groups = (s.BlocksCount - s.FirstDataBlock + s.BlocksPerGroup - 1) / s.BlocksPerGroup;
  // The inode count must be exact: 3 groups of 2048 need 6144. The product is taken in 64 bits and
  // cannot overflow, since both factors are bounded by now.
  if (groups == 0 || groups > UINT32_MAX || groups * s.InodesPerGroup != s.InodesCount)
    return fail("the inode count does not match the groups");
  s.GroupCount = std::uint32_t(groups);
  // Ordinary inodes start after the root folder's number and must exist on the volume.
  if (s.FirstInode <= inode::RootFolder || s.FirstInode > s.InodesCount)
    return fail("the first ordinary inode number is impossible");
  // Without the 64bit feature the size is fixed and the field is ignored. With it, a power of two
  // no larger than a block makes descriptors fill each table block evenly.
  s.DescriptorSize = gd::Size32;
  if (s.Has64Bit()) {
    s.DescriptorSize = ReadLE16<sb::DescriptorSize>(b);
    if (s.DescriptorSize < gd::Size64 || s.DescriptorSize > gd::MaxDescriptorSize || !IsPowerOfTwo(s.DescriptorSize) ||
        s.DescriptorSize > s.BlockSize)
      return fail("the group descriptor size is impossible");
  }
  // The checksum covers all bytes before its own field. The seed for the other metadata checksums
  // is either stored, so that it survives a change of the UUID, or computed from the UUID.
  if (s.HasMetadataCsum()) {
    s.ChecksumValid = ExtCrc32c(~0u, b.data(), sb::Checksum) == ReadLE32<sb::Checksum>(b);
    s.ChecksumSeed = (s.Incompat & feature::IncompatCsumSeed) ? ReadLE32<sb::ChecksumSeed>(b)
                                                              : ExtCrc32c(~0u, s.Uuid.data(), s.Uuid.size());
  }
  r.Superblock = s;
  return r;
}

// A single ext4 feature is enough for "ext4"; otherwise the journal separates ext3 from ext2.
// Features such as large_file or sparse_super are left out of both masks because ext2 and ext3
// volumes use them too.
std::string ExtFlavour(const ExtSuperblock& s) {
  using namespace feature;
  const std::uint32_t ext4Incompat = IncompatExtents | Incompat64Bit | IncompatFlexBg | IncompatInlineData |
                                     IncompatMmp | IncompatEaInode | IncompatLargeDir | IncompatCsumSeed |
                                     IncompatEncrypt | IncompatCasefold | IncompatMetaBg;
  const std::uint32_t ext4RoCompat = RoCompatHugeFile | RoCompatGdtCsum | RoCompatDirNlink | RoCompatExtraIsize |
                                     RoCompatMetadataCsum | RoCompatBigalloc | RoCompatQuota | RoCompatProject |
                                     RoCompatVerity;
  if ((s.Incompat & ext4Incompat) || (s.RoCompat & ext4RoCompat)) return "ext4";
  return s.HasJournal() ? "ext3" : "ext2";
}

// Lists the names in table order, separated by spaces. A set bit that has no row is not shown.
std::string ExtFeatureNames(const ExtSuperblock& s) {
  struct Name {
    int set;  // 0 compat, 1 incompat, 2 ro_compat
    std::uint32_t bit;
    const char* name;
  };
  using namespace feature;
  static constexpr Name kNames[] = {
      {0, CompatDirPrealloc, "dir_prealloc"},
      {0, CompatImagicInodes, "imagic_inodes"},
      {0, CompatHasJournal, "has_journal"},
      {0, CompatExtAttr, "ext_attr"},
      {0, CompatResizeInode, "resize_inode"},
      {0, CompatDirIndex, "dir_index"},
      {0, CompatLazyBg, "lazy_bg"},
      {0, CompatExcludeBitmap, "exclude_bitmap"},
      {0, CompatSparseSuper2, "sparse_super2"},
      {0, CompatFastCommit, "fast_commit"},
      {0, CompatStableInodes, "stable_inodes"},
      {0, CompatOrphanFile, "orphan_file"},
      {1, IncompatCompression, "compression"},
      {1, IncompatFiletype, "filetype"},
      {1, IncompatRecover, "needs_recovery"},
      {1, IncompatJournalDev, "journal_dev"},
      {1, IncompatMetaBg, "meta_bg"},
      {1, IncompatExtents, "extent"},
      {1, Incompat64Bit, "64bit"},
      {1, IncompatMmp, "mmp"},
      {1, IncompatFlexBg, "flex_bg"},
      {1, IncompatEaInode, "ea_inode"},
      {1, IncompatDirData, "dirdata"},
      {1, IncompatCsumSeed, "metadata_csum_seed"},
      {1, IncompatLargeDir, "large_dir"},
      {1, IncompatInlineData, "inline_data"},
      {1, IncompatEncrypt, "encrypt"},
      {1, IncompatCasefold, "casefold"},
      {2, RoCompatSparseSuper, "sparse_super"},
      {2, RoCompatLargeFile, "large_file"},
      {2, RoCompatBtreeDir, "btree_dir"},
      {2, RoCompatHugeFile, "huge_file"},
      {2, RoCompatGdtCsum, "uninit_bg"},
      {2, RoCompatDirNlink, "dir_nlink"},
      {2, RoCompatExtraIsize, "extra_isize"},
      {2, RoCompatHasSnapshot, "snapshot"},
      {2, RoCompatQuota, "quota"},
      {2, RoCompatBigalloc, "bigalloc"},
      {2, RoCompatMetadataCsum, "metadata_csum"},
      {2, RoCompatReplica, "replica"},
      {2, RoCompatReadonly, "read-only"},
      {2, RoCompatProject, "project"},
      {2, RoCompatSharedBlocks, "shared_blocks"},
      {2, RoCompatVerity, "verity"},
      {2, RoCompatOrphanPresent, "orphan_present"},
  };
  std::string text;
  // Name::set is an index into this array, so the order here must match the numbering used in the
  // table.
  const std::uint32_t sets[3] = {s.Compat, s.Incompat, s.RoCompat};
  for (const Name& n : kNames)
    if (sets[n.set] & n.bit) text += (text.empty() ? "" : " ") + std::string(n.name);
  return text;
}

// Expects DescriptorSize readable bytes at d. Nothing is validated here: the block numbers come
// straight from the disk, and ListAreas passes the bitmaps through ValidBlocks before using them.
ExtGroupDescriptor ParseExtGroupDescriptor(const ExtSuperblock& s, const std::uint8_t* d) {
  ExtGroupDescriptor g;
  g.BlockBitmap = LE32(d + gd::BlockBitmapLo);
  g.InodeBitmap = LE32(d + gd::InodeBitmapLo);
  g.InodeTable = LE32(d + gd::InodeTableLo);
  g.FreeBlocks = LE16(d + gd::FreeBlocksLo);
  g.FreeInodes = LE16(d + gd::FreeInodesLo);
  g.UsedFolders = LE16(d + gd::UsedDirsLo);
  g.InodeTableUnused = LE16(d + gd::InodeTableUnusedLo);
  g.Flags = LE16(d + gd::Flags);
  g.Checksum = LE16(d + gd::Checksum);
  // Larger descriptors carry the high halves. ParseExtSuperblock permits them only with the 64bit
  // feature. Block numbers are joined from 32-bit halves, counts from 16-bit ones: a high half of
  // 1 and a low half of 0 make 65536 free blocks.
  if (s.DescriptorSize >= gd::Size64) {
    g.BlockBitmap |= std::uint64_t(LE32(d + gd::BlockBitmapHi)) << 32;
    g.InodeBitmap |= std::uint64_t(LE32(d + gd::InodeBitmapHi)) << 32;
    g.InodeTable |= std::uint64_t(LE32(d + gd::InodeTableHi)) << 32;
    g.FreeBlocks |= std::uint32_t(LE16(d + gd::FreeBlocksHi)) << 16;
    g.FreeInodes |= std::uint32_t(LE16(d + gd::FreeInodesHi)) << 16;
    g.UsedFolders |= std::uint32_t(LE16(d + gd::UsedDirsHi)) << 16;
    g.InodeTableUnused |= std::uint32_t(LE16(d + gd::InodeTableUnusedHi)) << 16;
  }
  return g;
}

// Computes the value that the descriptor's Checksum field should hold, or nothing when the volume
// keeps no such checksums. The group number is hashed too, so a valid descriptor found in another
// group's place does not match.
std::optional<std::uint16_t> ExtGroupDescriptorChecksum(const ExtSuperblock& s, std::uint32_t group,
                                                        const std::uint8_t* d) {
  // Spelled out in little-endian order, as on disk, so the result does not depend on the host.
  std::uint8_t groupBytes[4] = {std::uint8_t(group), std::uint8_t(group >> 8), std::uint8_t(group >> 16),
                                std::uint8_t(group >> 24)};
  const std::uint8_t zero[2] = {0, 0};
  const std::size_t after = gd::Checksum + 2;
  if (s.HasMetadataCsum()) {
    std::uint32_t crc = ExtCrc32c(s.ChecksumSeed, groupBytes, 4);
    crc = ExtCrc32c(crc, d, gd::Checksum);
    // This method hashes the checksum field as two zero bytes, while the CRC-16 below leaves the
    // field out. The two branches cannot share this step.
    crc = ExtCrc32c(crc, zero, 2);
    if (s.DescriptorSize > after) crc = ExtCrc32c(crc, d + after, s.DescriptorSize - after);
    // The field has only 16 bits, so the low half of the CRC-32C is what is stored.
    return std::uint16_t(crc & 0xFFFF);
  }
  if (s.HasGdtCsum()) {
    // The older method starts from the UUID itself and does not use ChecksumSeed.
    std::uint16_t crc = ExtCrc16(0xFFFF, s.Uuid.data(), s.Uuid.size());
    crc = ExtCrc16(crc, groupBytes, 4);
    crc = ExtCrc16(crc, d, gd::Checksum);
    if (s.Has64Bit() && s.DescriptorSize > after) crc = ExtCrc16(crc, d + after, s.DescriptorSize - after);
    return crc;
  }
  return std::nullopt;
}

// The base seconds are signed and the low bits of the extra word add multiples of 2^32: 0xFFFFFFFF
// is -1 with extra 0 and 4294967295 with extra 1.
std::int64_t ExtTimeSeconds(std::uint32_t seconds, std::uint32_t extra) {
  return std::int64_t(std::int32_t(seconds)) + (std::int64_t(extra & inode::EpochMask) << 32);
}

// Mixes the inode's number and generation into the volume seed, so a checksum holds for one inode
// and one use of its number. The number must go in before the generation.
std::uint32_t ExtInodeSeed(const ExtSuperblock& s, std::uint32_t number, std::uint32_t generation) {
  const std::uint8_t n[4] = {std::uint8_t(number), std::uint8_t(number >> 8), std::uint8_t(number >> 16),
                             std::uint8_t(number >> 24)};
  const std::uint8_t g[4] = {std::uint8_t(generation), std::uint8_t(generation >> 8), std::uint8_t(generation >> 16),
                             std::uint8_t(generation >> 24)};
  return ExtCrc32c(ExtCrc32c(s.ChecksumSeed, n, 4), g, 4);
}

// Expects s.InodeSize readable bytes at r. Returns false when the extra fields overrun the record,
// yet out still holds everything from the base part. A checksum mismatch shows only in
// out.ChecksumValid, and problem may be null.
bool ParseExtInode(const ExtSuperblock& s, std::uint32_t number, const std::uint8_t* r, ExtInode& out,
                   std::string* problem) {
  out = {};
  out.Number = number;
  out.Mode = LE16(r + inode::Mode);
  out.Uid = LE16(r + inode::Uid) | (std::uint32_t(LE16(r + inode::UidHi)) << 16);
  out.Gid = LE16(r + inode::Gid) | (std::uint32_t(LE16(r + inode::GidHi)) << 16);
  out.Size = LE32(r + inode::SizeLo) | (std::uint64_t(LE32(r + inode::SizeHi)) << 32);
  out.LinksCount = LE16(r + inode::LinksCount);
  out.Blocks = LE32(r + inode::BlocksLo) | (std::uint64_t(LE16(r + inode::BlocksHi)) << 32);
  out.Flags = LE32(r + inode::Flags);
  out.Generation = LE32(r + inode::Generation);
  out.FileAcl = LE32(r + inode::FileAclLo) | (std::uint64_t(LE16(r + inode::FileAclHi)) << 32);
  out.DeleteTime = LE32(r + inode::DeleteTime);
  std::memcpy(out.Block.data(), r + inode::Block, inode::BlockWidth);
  bool fits = true;
  // Records of the base size have no ExtraSize field; reading it there would run past the record.
  if (s.InodeSize > inode::BaseSize) {
    out.ExtraSize = LE16(r + inode::ExtraSize);
    // After a bad size the extra part counts as empty, so the time, tail and checksum steps below
    // stay within the record.
    if (inode::BaseSize + std::size_t(out.ExtraSize) > s.InodeSize || out.ExtraSize % 4 != 0) {
      if (problem) *problem = "the inode's extra fields run past its record";
      out.ExtraSize = 0;
      fits = false;
    }
  }
  // The extra fields end here. A 256-byte record with a 128-byte base and ExtraSize 32 has them up
  // to 160, which leaves 96 bytes for the tail.
  const std::size_t extraEnd = inode::BaseSize + out.ExtraSize;
  // A field exists only when all four of its bytes lie before extraEnd.
  const auto has = [&](std::size_t field) { return s.InodeSize > inode::BaseSize && field + 4 <= extraEnd; };
  // The extra word holds the epoch bits at the bottom and the nanoseconds above them; without it
  // the time has whole seconds only. Thirty bits could reach 1073741823, so the value is capped
  // below one second.
  const auto time = [&](ExtInode::Time& t, std::size_t base, std::size_t extra) {
    const std::uint32_t x = has(extra) ? LE32(r + extra) : 0;
    t.Seconds = ExtTimeSeconds(LE32(r + base), x);
    t.Nanoseconds = std::min<std::uint32_t>(x >> inode::NanosecondShift, 999999999);
    t.Present = true;
  };
  time(out.Accessed, inode::AccessTime, inode::AccessTimeExtra);
  time(out.Changed, inode::ChangeTime, inode::ChangeTimeExtra);
  time(out.Modified, inode::ModifyTime, inode::ModifyTimeExtra);
  // The creation time has no base field, so it stays as reset when the extra part is too short.
  if (has(inode::CreateTime)) time(out.Created, inode::CreateTime, inode::CreateTimeExtra);
  // What follows the extra fields holds the in-inode attributes, which ExtInlineDataAttribute
  // searches.
  if (extraEnd < s.InodeSize) out.Tail.assign(r + extraEnd, r + s.InodeSize);

  if (s.HasMetadataCsum()) {
    // The checksum is taken with its own bytes as zero, and r is read-only, so the zeroing happens
    // in a copy.
    std::vector<std::uint8_t> copy(r, r + s.InodeSize);
    copy[inode::ChecksumLo] = copy[inode::ChecksumLo + 1] = 0;
    // The high half exists only if both its bytes lie in the extra part. Otherwise just the low 16
    // bits are compared: a crc of 0x12345678 is checked as 0x5678.
    const bool hasHi = s.InodeSize > inode::BaseSize && inode::ChecksumHi + 2 <= extraEnd;
    if (hasHi) copy[inode::ChecksumHi] = copy[inode::ChecksumHi + 1] = 0;
    const std::uint32_t crc = ExtCrc32c(ExtInodeSeed(s, number, out.Generation), copy.data(), copy.size());
    std::uint32_t stored = LE16(r + inode::ChecksumLo);
    std::uint32_t computed = crc & 0xFFFF;
    if (hasHi) {
      stored |= std::uint32_t(LE16(r + inode::ChecksumHi)) << 16;
      computed = crc;
    }
    out.ChecksumValid = stored == computed;
  }
  return fits;
}

// Parses one node, either from the inode's block area or from a block of its own. At depth 0 the
// items are extents of data; above that Physical is the block of a child node and Count is not
// filled in.
std::optional<ExtExtentNode> ParseExtExtentNode(const std::uint8_t* p, std::size_t size, std::string* problem) {
  const auto fail = [problem](const char* why) -> std::optional<ExtExtentNode> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  if (size < extent::HeaderSize || LE16(p + extent::Magic) != extent::kMagic)
    return fail("an extent tree node has no extent header");
  ExtExtentNode n;
  n.Entries = LE16(p + extent::Entries);
  n.Max = LE16(p + extent::Max);
  n.Depth = LE16(p + extent::Depth);
  if (n.Depth > extent::MaxDepth) return fail("the extent tree is deeper than 5 levels");
  // Max is checked against the buffer and Entries against Max, which bounds the loop's reads. With
  // a 12-byte header and 12-byte entries, the inode's 60 bytes hold 4 entries and a 4096-byte
  // block holds 340.
  if (n.Entries > n.Max || extent::HeaderSize + std::size_t(n.Max) * extent::EntrySize > size)
    return fail("an extent tree node claims more entries than it holds");
  n.Items.reserve(n.Entries);
  for (std::size_t i = 0; i < n.Entries; ++i) {
    const std::uint8_t* e = p + extent::HeaderSize + i * extent::EntrySize;
    ExtExtent x;
    x.Logical = LE32(e + extent::LogicalBlock);
    if (n.Depth == 0) {
      std::uint16_t length = LE16(e + extent::Length);
      // Longer values mark blocks that are allocated but not yet written: 32768 is an ordinary
      // full extent, while 32769 is an unwritten extent of 1 block.
      if (length > extent::MaxInitLength) {
        length = std::uint16_t(length - extent::MaxInitLength);
        x.Uninitialised = true;
      }
      x.Count = length;
      x.Physical = LE32(e + extent::StartLo) | (std::uint64_t(LE16(e + extent::StartHi)) << 32);
      if (x.Count == 0) return fail("an extent has no blocks");
    } else {
      x.Physical = LE32(e + extent::LeafLo) | (std::uint64_t(LE16(e + extent::LeafHi)) << 32);
    }
    if (!n.Items.empty()) {
      const ExtExtent& previous = n.Items.back();
      // Extents may leave holes but not overlap: after one that covers file blocks 0 to 9, the
      // next may start at 10 or later. Index entries have no length, so only their starts must
      // rise.
      if (n.Depth == 0 ? x.Logical < previous.Logical + previous.Count : x.Logical <= previous.Logical)
        return fail(n.Depth == 0 ? "two extents map the same file blocks" : "the extents of a node are out of order");
    }
    n.Items.push_back(x);
  }
  return n;
}

// The checksum sits behind the room for max entries, not behind those in use, and covers the
// unused room too. With max 340 it lies at byte 4092 of a 4096-byte block. A block without space
// for it counts as a mismatch.
bool ExtExtentBlockChecksumValid(const std::uint8_t* block, std::size_t blockSize, std::uint16_t max,
                                 std::uint32_t seed) {
  const std::size_t tail = extent::HeaderSize + std::size_t(max) * extent::EntrySize;
  if (tail + extent::TailSize > blockSize) return false;
  return ExtCrc32c(seed, block, tail) == LE32(block + tail);
}

// Returns the record's length, or 0 with *problem set; a valid length is at least MinSize, so 0 is
// unambiguous. The caller must keep at within m_size, as the subtraction is unsigned.
std::size_t ExtDirWalk::RecordAt(std::size_t at, const char** problem) const {
  if (m_size - at < dirent::Name) {
    *problem = "a folder entry is cut short by the block's end";
    return 0;
  }
  const std::uint8_t* p = m_data + at;
  std::size_t length = LE16(p + dirent::RecordLength);
  // 64 KiB blocks store the record length of a whole block in 16 bits.
  if (m_blockSize >= 65536) {
    // Lengths are multiples of 4, so the two low bits are free to carry bits 16 and 17: a stored 1
    // means 65536.
    if (length == dirent::MaxRecordLength || length == 0)
      length = m_blockSize;
    else
      length = (length & 65532) | ((length & 3) << 16);
  }
  // With the filetype feature the second byte of the old 16-bit name length holds the file type,
  // so only the first byte is the length.
  const std::size_t nameLength = m_filetype ? p[dirent::NameLength] : LE16(p + dirent::NameLength);
  const std::uint32_t number = LE32(p + dirent::Inode);
  // The length is proven first because the name test compares against it. The name of an unused
  // record, with inode 0, is not checked, since it may hold anything.
  if (length < dirent::MinSize)
    *problem = "a folder entry's record length is smaller than an entry";
  else if (length % 4 != 0)
    *problem = "a folder entry's record length is not a multiple of 4";
  else if (length > m_size - at)
    *problem = "a folder entry runs past the block's end";
  else if (number != 0 && (nameLength == 0 || nameLength > dirent::MaxNameLength || dirent::Name + nameLength > length))
    *problem = "a folder entry's name does not fit its record";
  else
    return length;
  return 0;
}

// A stricter test than RecordAt, for finding the way back into damaged data. It also wants an
// entry in use, an inode number the volume has, a known type and a name without zero bytes or
// slashes; runs of zeros therefore do not pass.
bool ExtDirWalk::Plausible(std::size_t at) const {
  const char* problem = nullptr;
  if (RecordAt(at, &problem) == 0) return false;
  const std::uint8_t* p = m_data + at;
  const std::uint32_t number = LE32(p + dirent::Inode);
  if (number == 0 || number > m_inodes || (m_filetype && p[dirent::FileType] > dirent::TypeLink)) return false;
  const std::size_t nameLength = m_filetype ? p[dirent::NameLength] : LE16(p + dirent::NameLength);
  for (std::size_t i = 0; i < nameLength; ++i)
    if (p[dirent::Name + i] == 0 || p[dirent::Name + i] == '/') return false;
  return true;
}

// Gives the used entries in block order and false at the end. entry.Name points into the block's
// own bytes, so it is valid only as long as they are.
bool ExtDirWalk::Next(ExtDirEntry& entry) {
  while (m_position < m_size) {
    const std::size_t at = m_position;
    const char* problem = nullptr;
    const std::size_t length = RecordAt(at, &problem);
    if (length == 0) {
      // Only the first problem is kept, as later ones may just follow from it.
      if (m_problem.empty()) m_problem = problem;
      // Resumes at the next plausible entry (each step 4 bytes on, so the walk ends).
      m_position = m_size;
      for (std::size_t next = at + 4; next + dirent::MinSize <= m_size; next += 4) {
        if (Plausible(next)) {
          m_position = next;
          break;
        }
      }
      // The loop takes up the entry found, or ends because m_position is still m_size.
      continue;
    }
    const std::uint8_t* p = m_data + at;
    // Moves on before the test for unused records, so skipping one still makes progress.
    m_position = at + length;
    const std::uint32_t number = LE32(p + dirent::Inode);
    // Unused records include deleted entries and the checksum tail that ExtDirBlockChecksum looks
    // for.
    if (number == 0) continue;
    const std::size_t nameLength = m_filetype ? p[dirent::NameLength] : LE16(p + dirent::NameLength);
    entry.Inode = number;
    entry.FileType = m_filetype ? p[dirent::FileType] : dirent::TypeUnknown;
    entry.Name = std::string_view(reinterpret_cast<const char*>(p + dirent::Name), nameLength);
    entry.Offset = at;
    return true;
  }
  return false;
}

// The checksum sits in a tail shaped like an unused entry, which ordinary reading skips. No value
// means that the block has no such tail; false means that it has one and the checksum differs.
std::optional<bool> ExtDirBlockChecksum(const std::uint8_t* block, std::size_t blockSize, std::uint32_t seed) {
  if (blockSize < dirent::TailSize) return std::nullopt;
  const std::uint8_t* t = block + blockSize - dirent::TailSize;
  if (LE32(t + dirent::Inode) != 0 || LE16(t + dirent::RecordLength) != dirent::TailSize ||
      t[dirent::NameLength] != 0 || t[dirent::FileType] != dirent::TailFileType)
    return std::nullopt;
  return ExtCrc32c(seed, block, blockSize - dirent::TailSize) == LE32(t + dirent::TailChecksum);
}

// An inner index node starts with an unused record spanning the whole block, so a plain reader
// sees no entries in it. The first block is accepted unseen, so the answer is meaningful only for
// a hashed folder.
bool ExtIsIndexNode(const std::uint8_t* block, std::size_t blockSize, bool firstBlock) {
  if (firstBlock) return true;
  if (blockSize < dirent::MinSize) return false;
  std::size_t length = LE16(block + dirent::RecordLength);
  // The same 64 KiB encoding as in RecordAt, but only the whole-block case matters here.
  if (blockSize >= 65536 && (length == dirent::MaxRecordLength || length == 0)) length = blockSize;
  return LE32(block + dirent::Inode) == 0 && length == blockSize;
}

// Returns no value when the counters or the tail do not fit the block, and otherwise whether the
// stored checksum matches.
std::optional<bool> ExtIndexBlockChecksum(const std::uint8_t* block, std::size_t blockSize, bool firstBlock,
                                          std::uint32_t seed) {
  if (blockSize < dx::RootInfo + dx::InfoLength + 1) return std::nullopt;
  // In the root the counters follow an info record that gives its own length; in other nodes their
  // place is fixed. The size test above makes that length byte readable, and the test below covers
  // the counters themselves.
  const std::size_t countOffset = firstBlock ? dx::RootInfo + block[dx::RootInfo + dx::InfoLength] : dx::NodeCountLimit;
  if (countOffset + 4 > blockSize) return std::nullopt;
  const std::size_t limit = LE16(block + countOffset + dx::Limit);
  const std::size_t count = LE16(block + countOffset + dx::Count);
  // The tail stands behind the room for limit entries, so it stays put as entries are added. In a
  // 4096-byte root with counters at 32 and limit 507, 32 + 507 * 8 puts it at 4088.
  const std::size_t tail = countOffset + limit * dx::EntrySize;
  if (count > limit || tail + dx::TailSize > blockSize) return std::nullopt;
  // Over the entries in use, then the tail with its checksum taken as zero.
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  std::uint32_t crc = ExtCrc32c(seed, block, countOffset + count * dx::EntrySize);
  crc = ExtCrc32c(crc, block + tail, dx::TailChecksum);
  crc = ExtCrc32c(crc, zero, sizeof zero);
  return crc == LE32(block + tail + dx::TailChecksum);
}

// Returns the part of a file's inline data that is kept as an attribute behind the inode's fields.
// An empty result can mean no attributes, no such attribute, an empty value or a bad one; only the
// last sets problem.
std::vector<std::uint8_t> ExtInlineDataAttribute(const ExtInode& in, std::string* problem) {
  const std::vector<std::uint8_t>& t = in.Tail;
  if (t.size() < xattr::HeaderSize || LE32(t.data() + xattr::HeaderMagic) != xattr::kMagic) return {};
  // Value offsets count from the first entry, just behind the header, so the view starts there.
  const ByteView area(t.data() + xattr::HeaderSize, t.size() - xattr::HeaderSize);
  // The stored name has no terminator, so the literal's zero byte is taken off.
  const std::size_t nameWidth = sizeof(xattr::kInlineDataName) - 1;
  // Four zero bytes end the list, as does running out of room for another four.
  for (std::size_t at = 0; area.Has(at, 4) && *area.LE32At(at) != 0;) {
    if (!area.Has(at, xattr::EntryName)) break;
    const std::uint8_t* e = area.Data() + at;
    const std::size_t nameLength = e[xattr::NameLength];
    if (!area.Has(at + xattr::EntryName, nameLength)) break;
    if (e[xattr::NameIndex] == xattr::SystemIndex && nameLength == nameWidth &&
        std::memcmp(e + xattr::EntryName, xattr::kInlineDataName, nameWidth) == 0) {
      const std::size_t offset = LE16(e + xattr::ValueOffset);
      const std::size_t size = LE32(e + xattr::ValueSize);
      // Only a value that lies within this inode's own area can be returned.
      if (LE32(e + xattr::ValueInode) != 0 || !area.Has(offset, size)) {
        if (problem) *problem = "the inline data attribute runs past the inode";
        return {};
      }
      return std::vector<std::uint8_t>(area.Data() + offset, area.Data() + offset + size);
    }
    // Entries start on multiples of 4: a fixed part of 16 bytes and a name of 5 make 21, so the
    // next one starts 24 bytes on.
    at += (xattr::EntryName + nameLength + 3) & ~std::size_t(3);
  }
  return {};
}

}  // namespace vel
