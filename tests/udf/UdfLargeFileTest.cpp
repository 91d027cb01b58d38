// Files of more than 1 GiB and more than 4 GiB, in many extents: sizes and
// offsets past 32 bits. udfclient would write every byte of such files, so two
// small placeholder files of a real image get new file entries by hand: their
// extents are pieces of a pool file the image holds (and a few runs of zeros),
// listed in the entry and in chains of allocation extent descriptors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "UdfSupport.h"
#include "common/ByteReader.h"
#include "tests/support/Fixtures.h"
#include "udf/UdfLayout.h"

namespace vel::test {
namespace {

using namespace udf;

constexpr std::uint32_t kBlock = 2048;
constexpr std::uint32_t kPoolBlocks = 4096;  // pool.bin: 8 MiB
constexpr std::uint64_t kManySize = (1ull << 30) + (100ull << 20) + 1234;
constexpr std::uint64_t kHugeSize = (4ull << 30) + (5ull << 20) + 321;
constexpr std::uint64_t kManyPlaceholder = 20000, kHugePlaceholder = 30000;

// One extent of a large file: blocks of the pool, or zeros (not recorded).
struct Piece {
  std::uint32_t poolBlock;
  std::uint32_t length;
  bool zeros;
};

// Pieces of 0.5 to 7.5 MiB from places all over the pool, with a run of zeros now and then.
std::vector<Piece> Pieces(std::uint64_t size, std::uint32_t seed) {
  std::vector<Piece> pieces;
  for (std::uint64_t done = 0, k = 0; done < size; ++k) {
    const std::uint32_t blocks = 256 + std::uint32_t((k * 389 + seed) % (kPoolBlocks - 512));
    const std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(size - done, std::uint64_t(blocks) * kBlock));
    pieces.push_back({std::uint32_t((k * 7919 + seed) % (kPoolBlocks - blocks)), length, k % 37 == 20});
    done += length;
  }
  return pieces;
}

std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::uint64_t size) {
  for (std::uint64_t done = 0; done < size;) {
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(size - done, 1u << 30));
    crc = std::uint32_t(crc32(crc, data + done, n));
    done += n;
  }
  return crc;
}

// The CRC-32 of what the pieces of the pool hold.
std::uint32_t ExpectedCrc(const std::vector<Piece>& pieces, const std::string& pool) {
  const std::vector<std::uint8_t> zeros(8u << 20);
  std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
  for (const Piece& p : pieces)
    crc = p.zeros ? Crc(crc, zeros.data(), p.length)
                  : Crc(crc, reinterpret_cast<const std::uint8_t*>(pool.data()) + std::size_t(p.poolBlock) * kBlock,
                        p.length);
  return crc;
}

// The CRC-32 and byte count of a command's standard output.
std::uint32_t OutputCrc(const std::string& command, std::uint64_t* size) {
  std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
  *size = 0;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return crc;
  std::vector<std::uint8_t> buffer(1u << 20);
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), out)) > 0; *size += n)
    crc = Crc(crc, buffer.data(), n);
  ::pclose(out);
  return crc;
}

class UdfLargeFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveUdfTools()) GTEST_SKIP() << "mkudffs or udfclient missing (packages udftools, udfclient)";
    const std::string src = dir / "src";
    test::Run("mkdir -p " + Quote(src));
    pool.resize(std::size_t(kPoolBlocks) * kBlock);
    std::uint32_t x = 2463534242u;  // xorshift: no two places of the pool alike
    for (char& c : pool) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = char(x);
    }
    WriteText(src + "/pool.bin", pool);
    WriteText(src + "/many.bin", std::string(kManyPlaceholder, 'm'));
    WriteText(src + "/huge.bin", std::string(kHugePlaceholder, 'h'));
    WriteText(src + "/small.txt", "small\n");
    ASSERT_TRUE(MakeUdfImage(dir / "large.img", src, 64, "-m hd --ad=long"));
    image = ReadBytes(dir / "large.img");
    const auto poolEntry = FindFileEntry(image, pool.size(), kBlock);
    ASSERT_TRUE(poolEntry);
    const std::size_t at = std::size_t(*poolEntry) * kBlock;
    partitionStart = std::uint32_t(*poolEntry) - LE32(image.data() + at + tag::Location);
    poolBlock = LE32(image.data() + AdsOf(at) + ad::LongLocation + lbaddr::Block);
    ASSERT_EQ(LE32(image.data() + AdsOf(at) + ad::LongLength), pool.size()) << "pool.bin is not in one extent";
    const auto partitions = FindTags(image, IdPartition, kBlock);
    ASSERT_FALSE(partitions.empty());
    // Allocation extent descriptors go in the unused end of the partition.
    freeBlock = LE32(image.data() + partitions.front() * kBlock + pd::Length) - 64;
  }

  std::size_t AdsOf(std::size_t entry) const {
    const bool extended = LE16(image.data() + entry) == IdExtendedFileEntry;
    return entry + (extended ? efe::Variable : fe::Variable) +
           LE32(image.data() + entry + (extended ? efe::EaLength : fe::EaLength));
  }

  // Long allocation descriptors of pieces from index on into room bytes at offset
  // at, the last of them a continuation into a new allocation extent descriptor
  // when they do not all fit. Returns the bytes written.
  std::uint32_t PutAds(std::size_t at, std::size_t room, const std::vector<Piece>& pieces, std::size_t index) {
    const std::size_t fit = room / ad::LongSize;
    std::size_t slot = 0;
    for (; index < pieces.size() && slot < fit && (slot + 1 < fit || index + 1 == pieces.size()); ++index, ++slot) {
      const Piece& p = pieces[index];
      const std::size_t d = at + slot * ad::LongSize;
      const std::uint32_t type = p.zeros ? ad::TypeNotRecorded : ad::TypeRecorded;
      PutLE32(image, d + ad::LongLength, (type << ad::TypeShift) | p.length);
      PutLE32(image, d + ad::LongLocation + lbaddr::Block, p.zeros ? 0 : poolBlock + p.poolBlock);
      PutLE16(image, d + ad::LongLocation + lbaddr::PartitionRef, 0);
    }
    if (index < pieces.size()) {
      const std::uint32_t next = freeBlock++;
      const std::size_t d = at + slot * ad::LongSize;
      PutLE32(image, d + ad::LongLength, (ad::TypeContinuation << ad::TypeShift) | kBlock);
      PutLE32(image, d + ad::LongLocation + lbaddr::Block, next);
      PutLE16(image, d + ad::LongLocation + lbaddr::PartitionRef, 0);
      ++slot;
      const std::size_t aed = std::size_t(partitionStart + next) * kBlock;
      EXPECT_TRUE(std::all_of(image.begin() + std::ptrdiff_t(aed), image.begin() + std::ptrdiff_t(aed + kBlock),
                              [](std::uint8_t b) { return b == 0; }))
          << "block " << next << " is in use";
      PutLE16(image, aed + tag::Identifier, IdAllocationExtent);
      PutLE16(image, aed + tag::Version, LE16(image.data() + at - at % kBlock + tag::Version));
      PutLE32(image, aed + tag::Location, next);
      const std::uint32_t bytes = PutAds(aed + aed::Variable, kBlock - aed::Variable, pieces, index);
      PutLE32(image, aed + aed::AdLength, bytes);
      PutLE16(image, aed + tag::CrcLength, std::uint16_t(aed::Variable + bytes - tag::Size));
      FixTag(image, aed);
    }
    return std::uint32_t(slot * ad::LongSize);
  }

  // Gives the placeholder file of placeholderSize the size and the extents of pieces.
  void Grow(std::uint64_t placeholderSize, std::uint64_t size, const std::vector<Piece>& pieces) {
    const auto block = FindFileEntry(image, placeholderSize, kBlock);
    ASSERT_TRUE(block);
    const std::size_t entry = std::size_t(*block) * kBlock;
    const std::size_t ads = AdsOf(entry);
    const std::uint32_t bytes = PutAds(ads, entry + kBlock - ads, pieces, 0);
    const bool extended = LE16(image.data() + entry) == IdExtendedFileEntry;
    PutLE32(image, entry + (extended ? efe::AdLength : fe::AdLength), bytes);
    PutLE32(image, entry + fe::InformationLength, std::uint32_t(size));
    PutLE32(image, entry + fe::InformationLength + 4, std::uint32_t(size >> 32));
    PutLE16(image, entry + tag::CrcLength, std::uint16_t(ads - entry + bytes - tag::Size));
    FixTag(image, entry);
  }

  TempDir dir;
  std::string pool;
  std::vector<std::uint8_t> image;
  std::uint32_t partitionStart = 0, poolBlock = 0, freeBlock = 0;
};

TEST_F(UdfLargeFileTest, FilesPast1And4GiBReadWhole) {
  const auto many = Pieces(kManySize, 11), huge = Pieces(kHugeSize, 5);
  ASSERT_GT(many.size(), 200u);  // several allocation extent descriptors each
  Grow(kManyPlaceholder, kManySize, many);
  Grow(kHugePlaceholder, kHugeSize, huge);
  const std::string path = dir / "large.img";
  WriteBytes(path, image);
  image.clear();

  int code = -1;
  const auto listing = UdfCliListing(path, "", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(listing.at("many.bin"), std::int64_t(kManySize));
  EXPECT_EQ(listing.at("huge.bin"), std::int64_t(kHugeSize));
  EXPECT_EQ(listing.at("pool.bin"), std::int64_t(pool.size()));

  // many.bin extracted to a file; huge.bin, 4 GiB of it, only through a pipe.
  const std::string out = dir / "out";
  EXPECT_TRUE(test::Run(std::string(VELLICOR_CLI) + " x --quiet " + Quote(path) + " " + Quote(out) + " many.bin"));
  std::uint64_t size = 0;
  EXPECT_EQ(OutputCrc("cat " + Quote(out + "/many.bin"), &size), ExpectedCrc(many, pool));
  EXPECT_EQ(size, kManySize);
  test::Run("rm -f " + Quote(out + "/many.bin"));
  EXPECT_EQ(OutputCrc(std::string(VELLICOR_CLI) + " cat " + Quote(path) + " huge.bin", &size), ExpectedCrc(huge, pool));
  EXPECT_EQ(size, kHugeSize);
}

}  // namespace
}  // namespace vel::test
