// Damaged containers: a table entry past the end, a cluster that does not
// inflate, a block that does not decode, a missing part. Each still loads and
// gives every other file whole. Damage the tables show is marked on the one file
// whose data lies there as the tree loads; data that does not decode is found
// when it is read (extraction, export), each naming the reason and exiting 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "tests/container/ContainerSupport.h"

namespace vel::test {
namespace {

std::uint32_t ReadLe32(const std::string& path, std::int64_t offset) {
  const std::uint32_t be = ReadBe32(path, offset);
  return ((be & 0xFF) << 24) | ((be & 0xFF00) << 8) | ((be >> 8) & 0xFF00) | (be >> 24);
}

std::vector<std::uint8_t> Be64Bytes(std::uint64_t v) {
  std::vector<std::uint8_t> b(8);
  for (int i = 0; i < 8; ++i) b[std::size_t(i)] = std::uint8_t(v >> (56 - 8 * i));
  return b;
}

// Where the qcow2 L2 entry of the cluster holding virtual byte at lies in the file.
std::int64_t Qcow2EntryOf(const std::string& image, std::int64_t at) {
  const std::uint32_t bits = ReadBe32(image, 20);
  const std::int64_t cluster = at >> bits, perTable = (std::int64_t(1) << bits) / 8;
  const std::uint64_t l1 = ReadBe64(image, std::int64_t(ReadBe64(image, 40)) + (cluster / perTable) * 8);
  return std::int64_t(l1 & 0x00fffffffffffe00ULL) + (cluster % perTable) * 8;
}

using Damage = std::function<void(const std::string& image, std::int64_t at, const TempDir& work)>;

struct Case {
  const char* name;
  const char* make;  // $D the disk, $O the container, $W the work folder
  const char* open;  // the file to open when not $O
  Damage damage;
  const char* reason;  // a part of the reason export gives
  bool markedAtLoad;   // the tables show it: the listing marks the file
};

const Case kCases[] = {
    {"qcow2_entry_past_the_end", "qemu-img convert -O qcow2 $D $O", nullptr,
     [](const std::string& image, std::int64_t at, const TempDir&) {
       Patch(image, Qcow2EntryOf(image, at), Be64Bytes((1ULL << 63) | (std::uint64_t(1) << 40)));
     },
     "lies past the end of the file", true},
    {"qcow2_cluster_that_does_not_inflate", "qemu-img convert -c -O qcow2 $D $O", nullptr,
     [](const std::string& image, std::int64_t at, const TempDir&) {
       // One 512-byte sector left of a cluster that takes many: its stream ends early.
       const std::int64_t entry = Qcow2EntryOf(image, at);
       const std::uint32_t bits = ReadBe32(image, 20);
       const std::uint64_t e = ReadBe64(image, entry);
       const std::uint64_t offsetMask = (1ULL << (62 - (bits - 8))) - 1;
       Patch(image, entry, Be64Bytes((e & ~((1ULL << 62) - 1)) | (e & offsetMask)));
     },
     "does not inflate", false},
    {"vhd_block_past_the_end", "qemu-img convert -O vpc $D $O", nullptr,
     [](const std::string& image, std::int64_t at, const TempDir&) {
       const std::int64_t header = std::int64_t(ReadBe64(image, 0 + 16));  // the copy of the footer at the start
       const std::int64_t table = std::int64_t(ReadBe64(image, header + 16));
       const std::int64_t block = at / ReadBe32(image, header + 32);
       Patch(image, table + block * 4, {0x7F, 0xFF, 0x00, 0x00});
     },
     "lies past the end of the file", true},
    {"vmdk_grain_past_the_end", "qemu-img convert -O vmdk $D $O", nullptr,
     [](const std::string& image, std::int64_t at, const TempDir&) {
       const std::int64_t grainBytes = std::int64_t(ReadLe32(image, 20)) * 512;
       const std::int64_t grain = at / grainBytes, perTable = ReadLe32(image, 44);
       const std::int64_t directory = std::int64_t(ReadLe32(image, 56)) * 512;
       const std::int64_t table = std::int64_t(ReadLe32(image, directory + (grain / perTable) * 4)) * 512;
       Patch(image, table + (grain % perTable) * 4, {0x00, 0x00, 0x00, 0x7F});
     },
     "lies past the end", true},
    {"vmdk_stream_grain_that_does_not_inflate", "qemu-img convert -O vmdk -o subformat=streamOptimized $D $O", nullptr,
     [](const std::string& image, std::int64_t at, const TempDir&) {
       // The grain directory's place: in the header, or (all ones there) in the footer's copy of it.
       const auto size = std::int64_t(ReadBytes(image).size());
       const std::int64_t grainBytes = std::int64_t(ReadLe32(image, 20)) * 512;
       const std::int64_t grain = at / grainBytes, perTable = ReadLe32(image, 44);
       const std::uint32_t inHeader = ReadLe32(image, 56);
       const std::int64_t directory =
           std::int64_t(inHeader != 0xFFFFFFFFU ? inHeader : ReadLe32(image, size - 1024 + 56)) * 512;
       const std::int64_t table = std::int64_t(ReadLe32(image, directory + (grain / perTable) * 4)) * 512;
       const std::int64_t stored = std::int64_t(ReadLe32(image, table + (grain % perTable) * 4)) * 512;
       // Its compressed length cut to 10 bytes: the zlib stream ends early.
       Patch(image, stored + 8, {10, 0, 0, 0});
     },
     "does not inflate", false},
    {"xz_block_that_does_not_decode", "xz -T2 --block-size=512KiB -c $D > $O", nullptr,
     [](const std::string& image, std::int64_t at, const TempDir&) {
       // block lines: "block", stream, block in stream, block in file, compressed
       // offset, uncompressed offset, total size, uncompressed size, ...
       std::istringstream lines(Capture("xz --robot --list -vv " + Quote(image)));
       for (std::string line; std::getline(lines, line);) {
         std::istringstream words(line);
         std::string kind;
         std::int64_t stream, inStream, inFile, packedAt, start, packed, bytes;
         if (!(words >> kind >> stream >> inStream >> inFile >> packedAt >> start >> packed >> bytes) ||
             kind != "block" || at < start || at >= start + bytes)
           continue;
         Patch(image, packedAt + packed / 2, std::vector<std::uint8_t>(16, 0x55));
       }
     },
     "does not decompress", false},
    {"split_part_missing", "split -b 512K -d -a 3 --numeric-suffixes=1 $D $W/disk.img.", "$W/disk.img.001",
     [](const std::string&, std::int64_t at, const TempDir& work) {
       char name[32];
       std::snprintf(name, sizeof name, "disk.img.%03lld", static_cast<long long>(at / (512 * 1024) + 1));
       std::remove((work / name).c_str());
     },
     "is missing", true},
};

class DamagedContainer : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedContainer, LoadsAndMarksOnlyTheFileWhoseDataIsLost) {
  std::string why;
  const ContainerDisk* disk = SharedContainerDisk(why);
  if (!disk) GTEST_SKIP() << why;
  ASSERT_GT(disk->BigMiddle, 0);
  const Case& c = GetParam();
  TempDir work;
  std::string make = c.make;
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"$D", disk->Disk}, {"$O", work / "image"}, {"$W", work.Path()}})
    for (std::size_t at; (at = make.find(key)) != std::string::npos;) make.replace(at, key.size(), Quote(value));
  ASSERT_TRUE(Shell(make));
  const std::string image = c.open ? work.Path() + std::string(c.open).substr(2) : work / "image";
  c.damage(c.open ? image : work / "image", disk->BigMiddle, work);

  int code = -1;
  const auto entries = ParseListingEntries(Cli("ls -R --json " + Quote(image), &code));
  EXPECT_EQ(code, c.markedAtLoad ? 1 : 0);
  ASSERT_EQ(entries.size(), 4u);
  for (const auto& e : entries)
    EXPECT_EQ(e.at("damaged"), c.markedAtLoad && e.at("path") == "BIG.TXT" ? "true" : "false") << e.at("path");

  // Extraction gives the other files whole and fails on the one.
  const std::string out = work / "out";
  const std::string x = Cli("x --quiet " + Quote(image) + " " + Quote(out) + " 2>&1", &code);
  EXPECT_EQ(code, 1) << x;
  EXPECT_NE(x.find("BIG.TXT"), std::string::npos) << x;
  EXPECT_EQ(ReadBytes(out + "/DIR/B.TXT"), std::vector<std::uint8_t>({'h', 'e', 'l', 'l', 'o', '\n'}));
  EXPECT_EQ(ReadBytes(out + "/A.TXT").size(), 6u);

  const std::string err = Cli("export --quiet " + Quote(image) + " " + Quote(work / "out.img") + " 2>&1", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find(c.reason), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedContainer, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vel::test
