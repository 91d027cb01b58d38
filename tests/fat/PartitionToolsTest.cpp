// Hard-disk images partitioned by sfdisk and formatted by mkfs.fat --offset: the FAT
// partition opened lists and extracts what mtools shows of it, --partition picks
// another, and damaged tables still open what can be trusted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/ByteReader.h"
#include "common/Text.h"
#include "image/PartitionTable.h"
#include "image/PartitionedImage.h"
#include "tests/fat/FatSupport.h"

namespace vel::test {
namespace {

// Builds partitioned disks with sfdisk, puts FAT file systems into them and compares what the
// reader and the command line tool show with what mtools shows at the same byte offset. MakeDisk
// turns a row of kDisks into an image, which the tests for sound disks, partition details and
// damaged tables share. The damage tests then patch bytes of the finished image, so the FAT
// contents stay intact and mtools, which is given the offset directly, still provides the
// reference. A further test appends a FAT image to a CD image and reaches it by partition number.
constexpr std::int64_t kSector = 512;

// Repeats numbers from the sfdisk script in the same row, in sectors of 512 bytes. The two must
// agree, because mkfs.fat and mtools are given these and never look at the partition table.
struct FatPart {
  std::int64_t startSector;
  std::int64_t sectors;
  const char* mkfs;
};

struct Disk {
  const char* name;
  int sizeMb;
  // Handed to printf as its format string, so a percent sign in it would be taken as a conversion.
  const char* table;  // sfdisk script
  // The first one must be the partition that opens by default: the tests take their reference
  // listing from it.
  std::vector<FatPart> fats;
  // Logical partitions are numbered from 5 even if fewer primary ones exist, hence 5 in
  // extended_logical.
  int opened;  // partition the image opens with
  int other;   // a second FAT partition reached with --partition, 0 for none
  std::int64_t otherStart;
};

const char kBasicData[] = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";

// Rows are also picked by index, from kDamages and from ListsEveryPartition, so new disks belong
// at the end.
const Disk kDisks[] = {
    {"mbr_fat16", 12, "label: dos\nstart=2048, size=20480, type=6\n", {{2048, 20480, "-F 16"}}, 1, 0, 0},
    {"mbr_linux_then_fat32",
     48,
     "label: dos\nstart=2048, size=16384, type=83\nstart=18432, size=73728, type=c\n",
     {{18432, 73728, "-F 32 -s 1"}},
     2,
     0,
     0},
    {"gpt_esp_and_data",
     56,
     "label: gpt\nstart=2048, size=32768, type=U\nstart=34816, size=73728, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n",
     {{2048, 32768, "-F 16"}, {34816, 73728, "-F 32 -s 1"}},
     1,
     2,
     34816},
    {"extended_logical",
     32,
     "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=53248, type=5\nstart=12288, size=32768, "
     "type=e\nstart=47104, size=8192, type=83\n",
     {{12288, 32768, "-F 16"}},
     5,
     0,
     0},
    // Type codes say nothing about the content: sfdisk's defaults (0x83, "Linux
    // filesystem") and other codes holding FAT were once refused.
    {"mbr_0x83_fat16", 12, "label: dos\nstart=2048, size=20480, type=83\n", {{2048, 20480, "-F 16"}}, 1, 0, 0},
    {"mbr_0x07_fat32", 48, "label: dos\nstart=2048, size=90112, type=7\n", {{2048, 90112, "-F 32 -s 1"}}, 1, 0, 0},
    {"mbr_0xda_fat12", 8, "label: dos\nstart=2048, size=8192, type=da\n", {{2048, 8192, "-F 12"}}, 1, 0, 0},
    {"gpt_linux_filesystem_fat16",
     16,
     "label: gpt\nstart=2048, size=20480\nstart=22528, size=8192\n",
     {{2048, 20480, "-F 16"}, {22528, 8192, "-F 12"}},
     1,
     2,
     22528},
};

void PrintTo(const Disk& d, std::ostream* os) { *os << d.name; }

// Forms the image@@offset notation of mtools, whose offset is in bytes: sector 2048 becomes
// @@1048576.
std::string At(const std::string& image, std::int64_t startSector) {
  return image + "@@" + std::to_string(startSector * kSector);
}

// A partitioned disk with some files in every FAT partition.
bool MakeDisk(const Disk& d, const std::string& image, const TempDir& dir) {
  // The file gets its full size first, since sfdisk checks the script against it. The M suffix
  // means MiB, so 12 gives 12582912 bytes.
  if (!Run("truncate -s " + std::to_string(d.sizeMb) + "M " + Quote(image)) ||
      !Run("printf " + Quote(d.table) + " | sfdisk -q " + Quote(image)))
    return false;
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"readme.txt", 3}, {"A long file name.txt", 1536}, {"Größe.txt", 20}, {"many clusters.bin", 300000}};
  std::string names;
  for (const auto& [name, size] : files) {
    MakeHostFile(dir / name, size, std::uint8_t(size));
    names += " " + Quote(dir / name);
  }
  // mkfs.fat takes the offset in sectors but the size in blocks of 1 KiB, hence the halving: 20480
  // sectors become 10240 blocks. Without a size it would format up to the end of the image, across
  // later partitions.
  for (const FatPart& f : d.fats) {
    if (!Run("mkfs.fat " + std::string(f.mkfs) + " --offset " + std::to_string(f.startSector) + " " + Quote(image) +
             " " + std::to_string(f.sectors / 2) + " >/dev/null"))
      return false;
    const std::string part = At(image, f.startSector);
    if (!Mtools(part, "mcopy" + names + " ::/") || !Mtools(part, "mmd ::/Docs ::/Docs/Deeper") ||
        !Mtools(part, "mcopy " + Quote(dir / "readme.txt") + " ::/Docs/Deeper/"))
      return false;
  }
  return true;
}

// Same kind of listing as CliListing gives, but for a chosen partition, so that both can go
// through ExpectSameListing.
Listing CliPartitionListing(const std::string& image, int partition) {
  const std::string out = Capture(std::string(VELLICOR_CLI) + " ls -R --json --partition " + std::to_string(partition) +
                                  " " + Quote(image));
  Listing listing;
  for (auto& e : ParseListingEntries(out)) {
    // Cuts the time to the minute and puts a space at position 10, so YYYY-MM-DDTHH:MM:SS becomes
    // YYYY-MM-DD HH:MM, the form compared with mdir's. A size without digits makes std::stoll
    // throw, and a time shorter than 10 characters makes replace throw.
    Listed l{e["name"], e["is_dir"] == "true", std::stoll(e["size"]), e["modified"].substr(0, 16).replace(10, 1, " ")};
    listing[e["path"]] = l;
  }
  return listing;
}

void ExpectSameListing(const Listing& listed, const Listing& expected) {
  // MakeDisk puts 4 files, 2 folders and 1 copy in a partition, 7 entries. A failed ASSERT leaves
  // this function but not its caller, so the rest of the test still runs.
  ASSERT_GT(expected.size(), 5u);
  EXPECT_EQ(listed.size(), expected.size());
  for (const auto& [path, want] : expected) {
    SCOPED_TRACE(path);
    const auto it = listed.find(path);
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->second.name, want.name);
    EXPECT_EQ(it->second.isDir, want.isDir);
    EXPECT_EQ(it->second.size, want.size);
    EXPECT_EQ(it->second.modified, want.modified);
  }
}

class PartitionToolsTest : public testing::TestWithParam<Disk> {};

TEST_P(PartitionToolsTest, OpensFatPartitionAsMtoolsSeesIt) {
  const Disk& d = GetParam();
  TempDir dir;
  const std::string image = dir / "disk.img";
  ASSERT_TRUE(MakeDisk(d, image, dir));
  const FatPart& first = d.fats.front();
  const std::string part = At(image, first.startSector);

  int exitCode = -1;
  const Listing expected = MdirListing(part);
  // No partition is named here, so this also checks which one is picked by default.
  ExpectSameListing(CliListing(image, &exitCode), expected);
  EXPECT_EQ(exitCode, 0);

  const std::string copies = dir / "copies";
  std::filesystem::create_directory(copies);
  ASSERT_TRUE(Mtools(part, "mcopy -s -n ::/ " + Quote(copies + "/")));
  auto fat = OpenFat(image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->FormatName, "Partitioned disk image");
  EXPECT_EQ(fat->CurrentPartition, d.opened);
  // In bytes from the start of the disk, even for a logical partition: 12288 * 512 is 6291456.
  EXPECT_EQ(fat->DataOffset, first.startSector * kSector);
  for (const auto& [path, want] : expected) {
    if (want.isDir) continue;
    SCOPED_TRACE(path);
    std::u16string entryPath = Utf8ToUtf16(path);
    for (char16_t& c : entryPath)
      if (c == u'/') c = u'\\';
    velDiskImageFile* entry = Find(*fat, entryPath);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Extract(*fat, *entry), ReadBytes(copies + "/" + path));
  }
  EXPECT_FALSE(fat->GetRoot()->Damaged);
  // A sound table must not raise any complaint, or the messages expected by the damage tests would
  // mean little.
  EXPECT_TRUE(fat->ProblemsOf(kPartitionTablePart).empty());

  if (d.other != 0) {
    ExpectSameListing(CliPartitionListing(image, d.other), MdirListing(At(image, d.otherStart)));
    // Compares the raw output of both tools for a file of many clusters. MTOOLS_SKIP_CHECK turns
    // off mtools' own sanity checks of the file system.
    EXPECT_EQ(Capture(std::string(VELLICOR_CLI) + " cat --partition " + std::to_string(d.other) + " " + Quote(image) +
                      " 'many clusters.bin'"),
              Capture("MTOOLS_SKIP_CHECK=1 mtype -i " + Quote(At(image, d.otherStart)) + " '::/many clusters.bin'"));
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, PartitionToolsTest, testing::ValuesIn(kDisks),
                         [](const testing::TestParamInfo<Disk>& p) { return std::string(p.param.name); });

// Standard error is merged into the output, so callers can search JSON and error messages alike.
// The options go in unquoted, so the shell splits them into words.
std::string Info(const std::string& image, int* exitCode, const std::string& options = "") {
  return Capture(std::string(VELLICOR_CLI) + " info --json " + options + " " + Quote(image) + " 2>&1", exitCode);
}

// Every partition is listed with its place, type and whether it holds FAT.
TEST(PartitionInfoTest, ListsEveryPartition) {
  TempDir dir;
  const std::string image = dir / "disk.img";
  // This disk has a primary, an extended and two logical partitions, so numbers 1, 2, 5 and 6 are
  // expected.
  ASSERT_TRUE(MakeDisk(kDisks[3], image, dir));
  int code = -1;
  const std::string info = Info(image, &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(info.find("\"partition\": 5"), std::string::npos) << info;
  // Places are the script's sectors times 512: 10240 gives 5242880, and 53248 gives 27262976. The
  // custom raw string delimiter is needed because "FAT16 (LBA)" contains a closing bracket
  // followed by a quote, which would end a plain raw string.
  for (
      const char* part :
      {R"j({"number":1,"start":1048576,"size":4194304,"type":"0x83","type_name":"Linux","file_system":"","holds_fat":false)j",
       R"j({"number":2,"start":5242880,"size":27262976,"type":"0x05","type_name":"Extended")j",
       R"j({"number":5,"start":6291456,"size":16777216,"type":"0x0E","type_name":"FAT16 (LBA)","file_system":"FAT16","holds_fat":true)j",
       R"j({"number":6,"start":24117248,"size":4194304,"type":"0x83")j"})
    EXPECT_NE(info.find(part), std::string::npos) << part << "\n" << info;

  // A partition that is not FAT, one that does not exist, and a plain FAT image.
  EXPECT_NE(Info(image, &code, "--partition 1").find("no file system found in partition 1 of"), std::string::npos);
  // Info overwrites code on every call, so it has to be checked before the next one.
  EXPECT_EQ(code, 3);
  // A partition that is not there cannot be opened: exit 3, naming those there are.
  EXPECT_NE(Info(image, &code, "--partition 9").find("has no partition 9 (it has "), std::string::npos);
  EXPECT_EQ(code, 3);
  const std::string plain = dir / "plain.img";
  ASSERT_TRUE(MakeFat(plain, "-F 16 -s 1", 8192));
  const std::string plainInfo = Info(plain, &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(plainInfo.find("\"format\": \"Raw disk data\""), std::string::npos) << plainInfo;
  // An image without a table must leave the key out altogether rather than show an empty list.
  EXPECT_EQ(plainInfo.find("partitions"), std::string::npos);
  EXPECT_NE(Info(plain, &code, "--partition 1").find("has no partition table"), std::string::npos);
  EXPECT_EQ(code, 3);
}

// A CD carrying an MBR or a GPT with an appended EFI partition (as live images
// do) opens as the CD, lists its partitions, and --partition reaches the FAT one.
TEST(HybridCdTest, OpensAsCdAndReachesAppendedPartitions) {
  TempDir dir;
  const std::string efi = dir / "efi.img", src = dir / "src";
  // No FAT type is given, so mkfs.fat chooses one from the size; for 2048 KiB that is FAT12, which
  // is expected below.
  ASSERT_TRUE(MakeFat(efi, "", 2048));
  MakeHostFile(dir / "BOOTX64.EFI", 70000);
  // The three folders and three files make 6 entries, just enough for the minimum of more than 5
  // in ExpectSameListing. Dropping the empty Linux folder would fail that check.
  ASSERT_TRUE(Mtools(efi, "mmd ::/EFI ::/EFI/BOOT ::/EFI/Linux"));
  MakeHostFile(dir / "A long file name.txt", 1536);
  MakeHostFile(dir / "grub.cfg", 40);
  ASSERT_TRUE(Mtools(efi, "mcopy " + Quote(dir / "BOOTX64.EFI") + " " + Quote(dir / "grub.cfg") + " ::/EFI/BOOT/"));
  ASSERT_TRUE(Mtools(efi, "mcopy " + Quote(dir / "A long file name.txt") + " ::/"));
  // The qualifier is needed: a test body is a member of a class derived from testing::Test, whose
  // own Run would otherwise be found first.
  ASSERT_TRUE(test::Run("mkdir -p " + Quote(src)));
  WriteText(src + "/on the cd.txt", "cd\n");
  const std::string cli = VELLICOR_CLI;
  // Appends the same FAT image as partition 2, once described by an MBR and once by a GPT, so the
  // checks below hold for both.
  for (const char* table : {"-append_partition 2 0xef", "-appended_part_as_gpt -append_partition 2 0xef"}) {
    SCOPED_TRACE(table);
    const std::string cd = dir / "hybrid.iso";
    ASSERT_TRUE(test::Run("xorriso -as mkisofs -quiet -J -R -o " + Quote(cd) + " " + table + " " + Quote(efi) + " " +
                          Quote(src) + " 2>/dev/null"));
    int code = -1;
    const std::string info = Info(cd, &code);
    EXPECT_EQ(code, 0) << info;
    EXPECT_NE(info.find("\"format\": \"Generic ISO image\""), std::string::npos) << info;
    EXPECT_NE(info.find(R"j("number":2,)j"), std::string::npos) << info;
    EXPECT_NE(info.find(R"j("file_system":"FAT12","holds_fat":true)j"), std::string::npos) << info;
    EXPECT_NE(Capture(cli + " ls " + Quote(cd), &code).find("on the cd.txt"), std::string::npos);
    EXPECT_EQ(code, 0);
    ExpectSameListing(CliPartitionListing(cd, 2), MdirListing(efi));
    EXPECT_EQ(Capture(cli + " cat --partition 2 " + Quote(cd) + " EFI/BOOT/BOOTX64.EFI"),
              Capture("MTOOLS_SKIP_CHECK=1 mtype -i " + Quote(efi) + " ::/EFI/BOOT/BOOTX64.EFI"));
  }
}

// Writes the lowest byte first, as MBR and GPT fields are stored: 1 << 30 becomes 00 00 00 40.
void PutLE32(const std::string& image, std::int64_t offset, std::uint32_t v) {
  Patch(image, offset, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// Inverts one byte, so the change holds whatever the byte was (the GPT's GUIDs are random).
void FlipByte(const std::string& image, std::int64_t offset) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(offset);
  const std::uint8_t old = std::uint8_t(in.get());
  Patch(image, offset, {std::uint8_t(~old)});
}

// crc32_z takes a size_t length, where zlib's plain crc32 takes an unsigned int.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) { return std::uint32_t(crc32_z(0, data, size)); }

// Recomputes the checksums of the primary GPT header (LBA 1) and its entries
// (LBA 2), so that a patched entry is read as written.
void FixPrimaryGptChecksums(const std::string& image) {
  auto bytes = ReadBytes(image);
  std::uint8_t* header = bytes.data() + kSector;
  // Widened before multiplying, as a count of 0xFFFFFFFF times 128 is 549755813760, which does not
  // fit in 32 bits.
  const std::uint64_t entries = std::uint64_t(LE32(header + gpt::EntryCount)) * LE32(header + gpt::EntrySize);
  // A table of 128 entries of 128 bytes takes 16384 bytes. With a larger claimed size the old
  // entries checksum stays, which keeps the read inside the image while the header checksum below
  // still becomes valid.
  if (entries <= 128 * 128) {
    const std::uint32_t crc = Crc32(bytes.data() + 2 * kSector, entries);
    for (int k = 0; k < 4; ++k) header[gpt::EntriesCrc + k] = std::uint8_t(crc >> (8 * k));
  }
  // The header checksum is defined with its own field as zero, so this has to come before the
  // calculation.
  std::memset(header + gpt::HeaderCrc, 0, 4);
  // Covers as many bytes as the header says it has, not the whole sector.
  const std::uint32_t crc = Crc32(header, LE32(header + gpt::HeaderSize));
  for (int k = 0; k < 4; ++k) header[gpt::HeaderCrc + k] = std::uint8_t(crc >> (8 * k));
  WriteBytes(image, bytes);
}

struct Damage {
  const char* name;
  // Rows of kDisks used here are 0 (one MBR partition), 2 (GPT) and 3 (extended with logical
  // partitions).
  int disk;  // index in kDisks
  void (*apply)(const std::string& image);
  int exitCode;
  const char* message;  // in info's output
  // Expected even when the exit code is 0: a damaged table that can still be used must be
  // reported, not silently accepted.
  const char* problem;  // on the standard error of ls, x and cat (exit codes unchanged)
};

// The MBR's four entries of 16 bytes start at byte 446. Inside one, the type is at 4, the first
// sector at 8 and the sector count at 12, so the start of entry 2 is at byte 470.
constexpr std::int64_t kEntry2 = 446 + 16, kEntry3 = 446 + 32;

const Damage kDamages[] = {
    {"entry_past_end", 0,
     [](const std::string& image) {
       // The script leaves entry 2 empty, so the sound partition 1 can still be opened beside the
       // bad one.
       Patch(image, kEntry2 + 4, {0x0C});
       // In sectors, so this is 512 GiB into a disk of 12 MiB.
       PutLE32(image, kEntry2 + 8, 1u << 30);
       PutLE32(image, kEntry2 + 12, 2048);
     },
     0, "partition 2 starts past the end of the file", "partition 2 starts past the end of the file"},
    {"only_fat_entry_past_end", 0, [](const std::string& image) { PutLE32(image, 446 + 8, 1u << 30); }, 3,
     "no file system found in", "partition 1 starts past the end of the file"},
    {"fat_entry_runs_past_end", 0, [](const std::string& image) { PutLE32(image, 446 + 12, 0xFFFFFF00u); }, 0,
     "partition 1 runs past the end of the file", "partition 1 runs past the end of the file"},
    {"extended_chain_loops", 3,
     // The second extended boot record (before logical 6) links to itself.
     [](const std::string& image) {
       // The boot record lies 2048 sectors before the logical partition it describes: sector 45056
       // for the partition at 47104.
       const std::int64_t ebr2 = (47104 - 2048) * kSector;
       // An extended type in the second entry marks a link to the next boot record.
       Patch(image, ebr2 + kEntry2 + 4, {0x05});
       // Links count from the start of the extended partition at 10240, not from the disk: 45056 -
       // 10240 is 34816, which leads back to this same record.
       PutLE32(image, ebr2 + kEntry2 + 8, 47104 - 2048 - 10240);
       PutLE32(image, ebr2 + kEntry2 + 12, 2048);
     },
     0, "the chain of logical partitions loops", "the chain of logical partitions loops"},
    // Once used silently by ls and x.
    {"gpt_primary_header_crc", 2, [](const std::string& image) { FlipByte(image, kSector + 60); }, 0,
     "the backup copy is used", "(header checksum); the backup copy is used"},
    {"gpt_primary_entries_crc", 2, [](const std::string& image) { FlipByte(image, 2 * kSector + 60); }, 0,
     "the backup copy is used", "(entries checksum); the backup copy is used"},
    // An entry from block 0 to 2^64 - 1 once showed a size of 0.
    {"gpt_entry_overflows", 2,
     [](const std::string& image) {
       // The second entry starts 128 bytes into the table at LBA 2, at byte 1152. Blocks 0 to 2^64
       // - 1 make 2^64 blocks, which wraps to 0 in 64 bits.
       Patch(image, 2 * kSector + 128 + gpt::FirstLba, std::vector<std::uint8_t>(8, 0));
       Patch(image, 2 * kSector + 128 + gpt::LastLba, std::vector<std::uint8_t>(8, 0xFF));
       // Without valid checksums the primary copy would be rejected and the backup used, so the
       // bad entry would never be examined.
       FixPrimaryGptChecksums(image);
     },
     0, "partition 2 has a start or a size beyond any file", "partition 2 has a start or a size beyond any file"},
    {"gpt_both_headers_crc", 2,
     [](const std::string& image) {
       FlipByte(image, kSector + 60);
       // The backup header is in the last sector. The 56 repeats sizeMb of kDisks[2] and must
       // change with it, or the flip misses the header and the backup stays usable.
       FlipByte(image, 56 * 1024 * 1024 - kSector + 60);
     },
     3, "Partition 1 (GPT protective", "the GUID partition table is damaged (primary: header checksum; backup: "},
    {"gpt_entry_count_huge", 2,
     [](const std::string& image) {
       PutLE32(image, kSector + 80, 0xFFFFFFFF);  // the CRC fails too; the backup copy holds
     },
     0, "the backup copy is used", "the backup copy is used"},
    {"gpt_entry_count_huge_with_checksum", 2,
     [](const std::string& image) {
       PutLE32(image, kSector + 80, 0xFFFFFFFF);
       // Makes the header checksum valid again, so the count itself has to be found impossible. In
       // the case before this one the checksum gives the damage away first.
       FixPrimaryGptChecksums(image);
     },
     0, "the backup copy is used", "(impossible entry count 4294967295); the backup copy is used"},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class PartitionDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(PartitionDamageTest, OpensWhatCanBeTrusted) {
  const Damage& d = GetParam();
  TempDir dir;
  const std::string image = dir / "disk.img";
  ASSERT_TRUE(MakeDisk(kDisks[d.disk], image, dir));
  // Comes after MakeDisk, as partitioning and filling need a sound image.
  d.apply(image);
  int code = -1;
  const std::string info = Info(image, &code);
  EXPECT_EQ(code, d.exitCode) << info;
  EXPECT_NE(info.find(d.message), std::string::npos) << info;
  // With exit code 3 nothing was opened, so there is no listing to compare.
  if (d.exitCode == 0) {
    // mtools goes straight to the byte offset, so its listing does not depend on the damaged
    // table.
    ExpectSameListing(CliListing(image), MdirListing(At(image, kDisks[d.disk].fats.front().startSector)));
  }
  const std::string cli = std::string(VELLICOR_CLI) + " ";
  for (const std::string& command :
       {"ls " + Quote(image), "x " + Quote(image) + " " + Quote(dir / "out"), "cat " + Quote(image) + " readme.txt"}) {
    SCOPED_TRACE(command);
    // The order of the redirections matters: standard error goes to the captured output first,
    // then standard output is dropped. Reversed, both would be lost and no problem text could be
    // found.
    const std::string err = Capture(cli + command + " 2>&1 >/dev/null", &code);
    // The three commands must end with the same code as info, so a reported problem does not turn
    // a successful read into a failure.
    EXPECT_EQ(code, d.exitCode);
    EXPECT_NE(err.find(d.problem), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, PartitionDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vel::test
