// Damaged and crafted copies of a real UDF image: loading stays bounded, what can
// be read is read, and the damage is marked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "UdfSupport.h"
#include "capture/RescueMap.h"
#include "common/ByteReader.h"
#include "image/FileFormats.h"
#include "tests/support/Fixtures.h"
#include "udf/UdfLayout.h"
#include "udf/UdfRecognition.h"
#include "udf/vel_DiskImageUdf.h"

namespace vel::test {
namespace {

using namespace udf;

constexpr std::uint32_t kBlock = 2048;
constexpr std::uint64_t kFileSize = 100000;  // b.bin, a file of several blocks

class HostileUdfTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    if (!HaveUdfTools()) return;
    dir = std::make_unique<TempDir>();
    const std::string src = *dir / "src";
    std::string data(kFileSize, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 8));
    test::Run("mkdir -p " + Quote(src + "/sub") + " " + Quote(src + "/sub2"));
    WriteText(src + "/a.txt", "hello\n");
    WriteText(src + "/b.bin", data);
    WriteText(src + "/sub/c.txt", "in sub\n");
    WriteText(src + "/sub2/d.txt", "in sub2\n");
    // Short allocation descriptors: b.bin's entry holds its extents itself.
    if (MakeUdfImage(*dir / "base.img", src, 64, "-m hd --ad=short")) base = ReadBytes(*dir / "base.img");
  }
  static void TearDownTestSuite() { dir.reset(); }

protected:
  void SetUp() override {
    if (base.empty()) GTEST_SKIP() << "mkudffs or udfclient missing (packages udftools, udfclient)";
    image = base;
  }
  // Writes the patched copy and lists it: path -> damaged, and the exit code.
  std::map<std::string, bool> List(int* code) {
    const std::string path = *dir / "case.img";
    WriteBytes(path, image);
    std::map<std::string, bool> damaged;
    const std::string json = Capture(std::string(VELLICOR_CLI) + " ls -R --json " + Quote(path), code);
    for (const auto& e : ParseListingEntries(json)) damaged[e.at("path")] = e.at("damaged") == "true";
    return damaged;
  }
  std::string Info() { return Capture(std::string(VELLICOR_CLI) + " info " + Quote(*dir / "case.img") + " 2>&1"); }

  // The file identifier descriptor of name (8-bit CS0) and its offset in the image.
  std::size_t FindFid(const std::string& name) {
    const std::string needle = std::string(1, char(cs0::Bits8)) + name;
    for (std::size_t pos = 0; (pos = FindBytes(needle, pos)) != std::string::npos; ++pos)
      for (std::size_t implUse = 0; implUse <= 64 && implUse + fid::ImplUse <= pos; ++implUse) {
        const std::size_t s = pos - fid::ImplUse - implUse;
        if (LE16(image.data() + s) == IdFileIdentifier && image[s + fid::IdLength] == needle.size() &&
            LE16(image.data() + s + fid::ImplUseLength) == implUse)
          return s;
      }
    ADD_FAILURE() << "no identifier for " << name;
    return 0;
  }
  // After a patch of the identifier at fid: its tag, and the tag of the file entry
  // that holds it when the folder's data is embedded there.
  void FixFid(std::size_t at) {
    FixTag(image, at);
    const std::size_t block = at / kBlock * kBlock;
    const std::uint16_t id = LE16(image.data() + block);
    if (block != at && (id == IdFileEntry || id == IdExtendedFileEntry)) FixTag(image, block);
  }
  std::size_t FindBytes(const std::string& needle, std::size_t from) const {
    const auto it = std::search(image.begin() + std::ptrdiff_t(from), image.end(), needle.begin(), needle.end());
    return it == image.end() ? std::string::npos : std::size_t(it - image.begin());
  }
  // b.bin's file entry: its offset, and where its allocation descriptors start.
  std::size_t FileEntry(std::size_t* ads) {
    const auto block = FindFileEntry(image, kFileSize, kBlock);
    EXPECT_TRUE(block.has_value());
    const std::size_t at = std::size_t(block.value_or(0)) * kBlock;
    const bool extended = LE16(image.data() + at) == IdExtendedFileEntry;
    const std::size_t variable = extended ? efe::Variable : fe::Variable;
    *ads = at + variable + LE32(image.data() + at + (extended ? efe::EaLength : fe::EaLength));
    return at;
  }

  static std::unique_ptr<TempDir> dir;
  static std::vector<std::uint8_t> base;
  std::vector<std::uint8_t> image;
};
std::unique_ptr<TempDir> HostileUdfTest::dir;
std::vector<std::uint8_t> HostileUdfTest::base;

// The untouched image lists cleanly: the cases below differ from it by one patch.
TEST_F(HostileUdfTest, BaseImageIsClean) {
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(listing.size(), 6u);
  for (const auto& [path, damaged] : listing) EXPECT_FALSE(damaged) << path;
}

// An indirect entry that leads back to itself stands where b.bin's entry was.
TEST_F(HostileUdfTest, IcbLoopIsCut) {
  std::size_t ads = 0;
  const std::size_t at = FileEntry(&ads);
  const std::uint32_t self = LE32(image.data() + at + tag::Location);
  std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + kBlock), 0);
  PutLE16(image, at + tag::Identifier, IdIndirectEntry);
  PutLE16(image, at + tag::Version, 3);
  PutLE32(image, at + tag::Location, self);
  PutLE16(image, at + tag::CrcLength, ie::Size - tag::Size);
  PutLE16(image, at + icb::Start + icb::StrategyType, 4096);
  PutLE32(image, at + ie::Target + ad::LongLength, kBlock);
  PutLE32(image, at + ie::Target + ad::LongLocation + lbaddr::Block, self);
  FixTag(image, at);
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(listing.at("b.bin"));
  EXPECT_FALSE(listing.at("a.txt"));
  EXPECT_FALSE(listing.at("sub/c.txt"));
}

// b.bin's descriptors continue in an allocation extent that continues in itself.
TEST_F(HostileUdfTest, AllocationExtentLoopIsCut) {
  std::size_t ads = 0;
  const std::size_t entry = FileEntry(&ads);
  const std::uint32_t target = LE32(image.data() + ads + ad::ShortPosition);  // b.bin's first data block
  PutLE32(image, ads + ad::ShortLength, (ad::TypeContinuation << ad::TypeShift) | kBlock);
  FixTag(image, entry);
  // The partition starts where the file entry's block and its recorded location differ.
  const std::size_t partitionStart = entry / kBlock - LE32(image.data() + entry + tag::Location);
  const std::size_t aed = (partitionStart + target) * kBlock;
  std::fill(image.begin() + std::ptrdiff_t(aed), image.begin() + std::ptrdiff_t(aed + kBlock), 0);
  PutLE16(image, aed + tag::Identifier, IdAllocationExtent);
  PutLE16(image, aed + tag::Version, 3);
  PutLE32(image, aed + tag::Location, target);
  PutLE32(image, aed + aed::AdLength, ad::ShortSize);
  PutLE32(image, aed + aed::Variable + ad::ShortLength, (ad::TypeContinuation << ad::TypeShift) | kBlock);
  PutLE32(image, aed + aed::Variable + ad::ShortPosition, target);
  PutLE16(image, aed + tag::CrcLength, aed::Variable + ad::ShortSize - tag::Size);
  FixTag(image, aed);
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(listing.at("b.bin"));
  EXPECT_FALSE(listing.at("a.txt"));
}

// Both logical volume descriptors (main and reserve) say their first map is 0 bytes long.
TEST_F(HostileUdfTest, PartitionMapOfLengthZero) {
  const auto logical = FindTags(image, IdLogicalVolume, kBlock);
  ASSERT_FALSE(logical.empty());
  for (const std::int64_t block : logical) {
    image[std::size_t(block) * kBlock + lvd::Maps + pmap::Length] = 0;
    FixTag(image, std::size_t(block) * kBlock);
  }
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(listing.empty());
  EXPECT_NE(Info().find("UDF problem: partition map 0 has an impossible length"), std::string::npos);
}

// The main sequence's logical volume descriptor is damaged: the reserve is read.
TEST_F(HostileUdfTest, ReserveSequenceStandsIn) {
  const auto logical = FindTags(image, IdLogicalVolume, kBlock);
  ASSERT_GE(logical.size(), 2u);
  image[std::size_t(logical.front()) * kBlock + tag::Checksum] ^= 0xFF;
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(listing.size(), 6u);
  EXPECT_NE(Info().find("the main volume descriptor sequence is damaged"), std::string::npos);
}

// Pointers past the end of the image: the anchor's main sequence, and a.txt's entry.
TEST_F(HostileUdfTest, DescriptorsPastTheEnd) {
  const std::size_t anchor = std::size_t(avdp::FirstBlock) * kBlock;
  PutLE32(image, anchor + avdp::MainSequence + extent::Location, 0x7FFFFF00);
  FixTag(image, anchor);
  const std::size_t a = FindFid("a.txt");
  PutLE32(image, a + fid::Icb + ad::LongLocation + lbaddr::Block, 0x7FFFFF00);
  FixFid(a);
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(listing.at("a.txt"));
  EXPECT_FALSE(listing.at("b.bin"));
}

// A 16-bit name of an odd byte count: the last byte is dropped, the name marked.
TEST_F(HostileUdfTest, Cs0NameOfOddLength) {
  const std::size_t a = FindFid("a.txt");
  image[a + fid::ImplUse + LE16(image.data() + a + fid::ImplUseLength)] = cs0::Bits16;
  FixFid(a);
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(listing.size(), 6u);
  EXPECT_TRUE(listing.count("b.bin") && !listing.at("b.bin"));
  std::size_t damaged = 0;
  for (const auto& [path, bad] : listing) damaged += bad;
  EXPECT_EQ(damaged, 1u);
}

// sub2's identifier points at the root's entry: the folder is not entered again.
TEST_F(HostileUdfTest, FolderLoopIsNotEntered) {
  const auto fileSets = FindTags(image, IdFileSet, kBlock);
  ASSERT_FALSE(fileSets.empty());
  const std::size_t fs = std::size_t(fileSets.front()) * kBlock;
  const std::uint32_t root = LE32(image.data() + fs + fsd::RootIcb + ad::LongLocation + lbaddr::Block);
  const std::size_t sub2 = FindFid("sub2");
  PutLE32(image, sub2 + fid::Icb + ad::LongLocation + lbaddr::Block, root);
  FixFid(sub2);
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(listing.at("sub2"));
  EXPECT_FALSE(listing.count("sub2/sub2"));
  EXPECT_FALSE(listing.at("sub/c.txt"));
  const std::string json = Capture(std::string(VELLICOR_CLI) + " ls -R --json " + Quote(*dir / "case.img"));
  for (const auto& e : ParseListingEntries(json))
    if (e.at("path") == "sub2") {
      EXPECT_EQ(e.at("damage"), "its file entry was read already as another folder's");
    }
}

// Detection and the reader take a volume by one rule: NSR02 inside the extended
// area that BEA01 opens and TEA01 closes, as mkudffs writes it; not after TEA01.
TEST_F(HostileUdfTest, DetectionAndReaderAgreeOnTheRecognitionSequence) {
  std::int64_t bea = -1, nsr = -1, tea = -1;
  for (std::int64_t at = vrs::FirstOffset; at < vrs::FirstOffset + 16 * 2048; at += 2048) {
    const std::string id(reinterpret_cast<const char*>(image.data() + at + vrs::StandardId), vrs::IdWidth);
    if (id == "BEA01") bea = at;
    if (id.starts_with("NSR0")) nsr = at;
    if (id == "TEA01") tea = at;
  }
  ASSERT_TRUE(bea >= 0 && bea < nsr && nsr < tea) << bea << " " << nsr << " " << tea;
  std::vector<std::uint8_t> inside = image;
  // NSR02 moved after TEA01.
  std::vector<std::uint8_t> after = image;
  std::copy_n(image.begin() + tea, 2048, after.begin() + nsr);
  std::copy_n(image.begin() + nsr, 2048, after.begin() + tea);
  for (const auto& [name, bytes, taken] : {std::tuple{"inside", &inside, true}, std::tuple{"after", &after, false}}) {
    SCOPED_TRACE(name);
    const std::string path = *dir / "vrs.img";
    WriteBytes(path, *bytes);
    ContainerMatch match;
    EXPECT_EQ(DetectContainer(path, match) == DetectResult::Found && match.FileSystem == FileSystemUdf, taken);
    velDiskImageUdf reader;
    reader.SectorStride = 2048;
    reader.Open(path);
    EXPECT_EQ(reader.HasUdf, taken);
    // The same rule at another offset and stride: raw 2352-byte sectors.
    WrapRawCd(path, *dir / "vrs.raw", 2352);
    const auto raw = ReadBytes(*dir / "vrs.raw");
    const ImageBytesReader read = [&](std::int64_t at, void* out, std::size_t size) -> std::int64_t {
      if (at < 0 || std::size_t(at) + size > raw.size()) return -1;
      std::memcpy(out, raw.data() + at, size);
      return std::int64_t(size);
    };
    EXPECT_EQ(HasUdfRecognition(read, 16, 2352), taken);
    EXPECT_FALSE(HasUdfRecognition(read, 0, 2048));
  }
}

// damage IMAGE MAP on the UDF volume names the file whose extent the bad sectors
// hit, and the file set descriptor.
TEST_F(HostileUdfTest, DamageNamesTheFileOnTheBadSectors) {
  std::size_t ads = 0;
  const std::size_t entry = FileEntry(&ads);
  const std::size_t partitionStart = entry / kBlock - LE32(image.data() + entry + tag::Location);
  const std::int64_t data = std::int64_t(partitionStart + LE32(image.data() + ads + ad::ShortPosition)) * kBlock;
  const std::string path = *dir / "case.img";
  WriteBytes(path, image);
  tqRescueMap map(std::int64_t(image.size()));
  map.Mark(0, map.Size(), TMapStatus::Finished);
  map.Mark(data + 2048, 4096, TMapStatus::BadSector);
  map.Mark(std::int64_t(FindTags(image, IdFileSet, kBlock).front()) * kBlock, 2048, TMapStatus::BadSector);
  std::string error;
  ASSERT_TRUE(map.Save(*dir / "case.map", error)) << error;
  int code = -1;
  const std::string out =
      Capture(std::string(VELLICOR_CLI) + " damage " + Quote(path) + " " + Quote(*dir / "case.map") + " 2>&1", &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("file \"b.bin\": bytes 2048-6143 of 100000: lost"), std::string::npos) << out;
  EXPECT_NE(out.find("file set descriptor: bytes 0-2047 of 2048: lost"), std::string::npos) << out;
  EXPECT_EQ(out.find("not examined"), std::string::npos) << out;
}

// The image cut inside b.bin's data: it is damaged, the rest still lists.
TEST_F(HostileUdfTest, CutInsideFileData) {
  std::size_t ads = 0;
  const std::size_t entry = FileEntry(&ads);
  const std::size_t partitionStart = entry / kBlock - LE32(image.data() + entry + tag::Location);
  const std::size_t data = (partitionStart + LE32(image.data() + ads + ad::ShortPosition)) * kBlock;
  if (data < entry) GTEST_SKIP() << "b.bin's data lies before its entry";
  image.resize(data + 1000);
  int code = -1;
  const auto listing = List(&code);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(listing.at("b.bin"));
  EXPECT_FALSE(listing.at("a.txt"));
}

}  // namespace
}  // namespace vel::test
