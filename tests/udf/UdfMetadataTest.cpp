// A UDF 2.50 volume whose file set, file entries and folders lie in a metadata
// partition: mkudffs and udfclient make a 2.01 image, make-udf-metadata.py moves
// its metadata into a metadata file and a mirror. Metadata blocks are numbered
// apart from the physical ones, so only a reader that follows the map finds the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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

constexpr std::int64_t kBlock = 2048;

// Where the fixture script put the metadata file's and the mirror's entries (blocks of the volume).
struct Placement {
  long long fileEntry = -1, mirrorEntry = -1, metadata = -1, mirror = -1, blocks = -1;
};

class UdfMetadataTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    if (!HaveUdfTools()) return;
    dir = std::make_unique<TempDir>();
    MakeUdfSourceTree(*dir / "src");
    if (!MakeUdfImage(*dir / "base.img", *dir / "src", 200, "-m hd --ad=long -r 2.01")) return;
    int code = -1;
    const std::string out = Capture("/usr/bin/python3 " + Quote(FixturesDir() + "/make-udf-metadata.py") + " " +
                                        Quote(*dir / "base.img") + " " + Quote(*dir / "meta.img"),
                                    &code);
    Placement p;
    if (code == 0 && std::sscanf(out.c_str(), "file-entry=%lld mirror-entry=%lld metadata=%lld mirror=%lld blocks=%lld",
                                 &p.fileEntry, &p.mirrorEntry, &p.metadata, &p.mirror, &p.blocks) == 5)
      placement = p;
  }
  static void TearDownTestSuite() { dir.reset(); }

protected:
  void SetUp() override {
    if (!HaveUdfTools()) GTEST_SKIP() << "mkudffs or udfclient missing (packages udftools, udfclient)";
    ASSERT_GT(placement.blocks, 0) << "make-udf-metadata.py did not make the fixture";
  }
  static std::string Source() { return *dir / "src"; }
  static std::string Image() { return *dir / "meta.img"; }

  static std::unique_ptr<TempDir> dir;
  static Placement placement;
};
std::unique_ptr<TempDir> UdfMetadataTest::dir;
Placement UdfMetadataTest::placement;

std::vector<std::uint8_t> ReadBlock(const std::string& path, long long block) {
  std::vector<std::uint8_t> bytes(kBlock);
  std::ifstream in(path, std::ios::binary);
  in.seekg(block * kBlock);
  in.read(reinterpret_cast<char*>(bytes.data()), kBlock);
  EXPECT_TRUE(in.good()) << path << " block " << block;
  return bytes;
}

std::int64_t MTime(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_mtime) : -1;
}

TEST_F(UdfMetadataTest, ListsAndExtractsLikeTheSource) {
  int code = -1;
  EXPECT_EQ(UdfCliListing(Image(), "", &code), FolderListing(Source()));
  EXPECT_EQ(code, 0);
  const std::string info = Capture(std::string(VELLICOR_CLI) + " info --json " + Quote(Image()), &code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_NE(info.find("\"revision\": \"2.50\""), std::string::npos) << info;
  EXPECT_NE(info.find("\"kind\":\"physical\""), std::string::npos) << info;
  EXPECT_NE(info.find("\"kind\":\"metadata\""), std::string::npos) << info;
  EXPECT_NE(info.find("\"files\": 65"), std::string::npos) << info;

  const std::string out = *dir / "out";
  test::Run(std::string(VELLICOR_CLI) + " x --quiet " + Quote(Image()) + " " + Quote(out));
  EXPECT_TRUE(SameTree(Source(), out));
  // 7-Zip reads metadata partitions: the same files, the same dates.
  if (Capture("command -v 7zz").size() > 0) {
    const std::string peer = *dir / "peer";
    test::Run("7zz x -y -bd -o" + Quote(peer) + " " + Quote(Image()) + " >/dev/null");
    EXPECT_TRUE(SameTree(peer, out));
    for (const char* file : {"a.txt", "sub/deep/file-7.txt", "big.bin", "with space"})
      EXPECT_EQ(MTime(out + "/" + file), MTime(peer + "/" + file)) << file;
  }
}

// Damaged copies: the mirror stands in for a metadata file, or for single
// blocks of it, that cannot be used; without either the tree is not reached (or
// the folder not read), and info says why.
TEST_F(UdfMetadataTest, MirrorStandsInForDamagedMetadata) {
  // Blocks of the volume: the two entries, and in each copy of the metadata the
  // folder data of sub/deep and the entry of a.txt (the one file of 6 bytes).
  std::vector<std::uint8_t> region(std::size_t(placement.blocks) * kBlock);
  {
    std::ifstream in(Image(), std::ios::binary);
    in.seekg(placement.metadata * kBlock);
    in.read(reinterpret_cast<char*>(region.data()), std::streamsize(region.size()));
  }
  const std::string name = std::string(1, char(cs0::Bits8)) + "file-7.txt";
  const auto nameAt = std::search(region.begin(), region.end(), name.begin(), name.end()) - region.begin();
  const auto textEntry = FindFileEntry(region, 6, kBlock);
  ASSERT_LT(std::size_t(nameAt), region.size());
  ASSERT_TRUE(textEntry);
  // A block of the volume and the byte in it that a damage changes.
  struct Place {
    long long block;
    std::size_t at;
  };
  const long long mirrorOffset = placement.mirror - placement.metadata;
  const long long folderData = placement.metadata + nameAt / kBlock;
  const std::size_t nameByte = std::size_t(nameAt % kBlock) + 1;
  enum Target { FileEntry, MirrorEntry, FolderData, MirrorFolderData, TextEntry, MirrorTextEntry };
  const Place places[] = {{placement.fileEntry, tag::Size + 4},
                          {placement.mirrorEntry, tag::Size + 4},
                          {folderData, nameByte},
                          {folderData + mirrorOffset, nameByte},
                          {placement.metadata + *textEntry, tag::Size + 4},
                          {placement.metadata + mirrorOffset + *textEntry, tag::Size + 4}};

  // Blocks are patched in a sparse copy of the image, one at a time.
  const auto breakTag = [](std::vector<std::uint8_t>& d, std::size_t at) { d[at] ^= 0x40; };  // the CRC fails
  const auto pastTheEnd = [](std::vector<std::uint8_t>& entry, std::size_t) {
    PutLE32(entry, efe::Variable + LE32(entry.data() + efe::EaLength) + ad::ShortPosition, 0x7FFFFF00);
    FixTag(entry, 0);
  };
  using Damage = void (*)(std::vector<std::uint8_t>&, std::size_t);
  enum class Outcome { Whole, FolderLost, NoTree };
  const struct {
    const char* name;
    std::vector<std::pair<Target, Damage>> damage;
    Outcome outcome;
    const char* problem;
  } cases[] = {
      {"file entry damaged",
       {{FileEntry, breakTag}},
       Outcome::Whole,
       "the metadata file is damaged; its mirror was read"},
      {"file extent past the end",
       {{FileEntry, pastTheEnd}},
       Outcome::Whole,
       "the metadata file is damaged; its mirror was read"},
      {"blocks damaged in the file",
       {{FolderData, breakTag}, {TextEntry, breakTag}},
       Outcome::Whole,
       "damaged blocks of the metadata file were read from its mirror"},
      {"blocks damaged in both copies",
       {{FolderData, breakTag}, {TextEntry, breakTag}, {MirrorFolderData, breakTag}, {MirrorTextEntry, breakTag}},
       Outcome::FolderLost,
       nullptr},
      {"both entries damaged",
       {{FileEntry, breakTag}, {MirrorEntry, breakTag}},
       Outcome::NoTree,
       "neither the metadata file nor its mirror could be read"},
      {"both extents past the end",
       {{FileEntry, pastTheEnd}, {MirrorEntry, pastTheEnd}},
       Outcome::NoTree,
       "the metadata file runs past the end of the image"},
  };
  const std::string path = *dir / "case.img";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Run("cp --sparse=always " + Quote(Image()) + " " + Quote(path));
    for (const auto& [target, damage] : c.damage) {
      std::vector<std::uint8_t> block = ReadBlock(path, places[target].block);
      damage(block, places[target].at);
      Patch(path, places[target].block * kBlock, block);
    }
    int code = -1;
    const auto listing = UdfCliListing(path, "", &code);
    const std::string info = Capture(std::string(VELLICOR_CLI) + " info " + Quote(path) + " 2>&1");
    if (c.problem) {
      EXPECT_NE(info.find(std::string("UDF problem: ") + c.problem), std::string::npos) << info;
    }
    switch (c.outcome) {
      case Outcome::Whole:
        EXPECT_EQ(listing, FolderListing(Source()));
        EXPECT_EQ(code, 0);
        break;
      case Outcome::FolderLost:
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(listing.count("sub/deep") && !listing.count("sub/deep/file-7.txt"));
        EXPECT_EQ(listing.at("big.bin"), 3 * 1024 * 1024 + 123);
        break;
      case Outcome::NoTree:
        EXPECT_TRUE(listing.empty());
        EXPECT_EQ(code, 1);
        break;
    }
  }
}

}  // namespace
}  // namespace vel::test
