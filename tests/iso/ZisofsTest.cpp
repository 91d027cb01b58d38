// zisofs: files xorriso stores compressed read back as their original bytes in
// the Rock Ridge view; damaged headers, pointer tables and blocks load, mark
// damage and give zeros for what cannot be inflated.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "IsoSupport.h"
#include "common/ByteReader.h"
#include "image/FileFormats.h"
#include "iso/IsoSystemUse.h"
#include "iso/Zisofs.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

const std::string kCli = VELLICOR_CLI;

// The source files have 8.3 names, so that the ISO 9660 view names them too (in
// upper case).
const char* const kFiles[] = {"text.txt", "random.bin", "oneblk.txt", "empty.txt"};

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class ZisofsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    const std::string src = *dir / "src";
    test::Run("mkdir -p " + Quote(src));
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 977) + " of some repeated text\n";
    WriteText(src + "/text.txt", text);
    test::Run("head -c 300000 /dev/urandom > " + Quote(src + "/random.bin"));
    WriteText(src + "/oneblk.txt", std::string(32768, 'b'));
    WriteText(src + "/empty.txt", "");
    for (const char* size : {"32k", "64k", "128k"}) {
      const std::string path = *dir / (std::string("z") + size + ".iso");
      test::Run("xorriso -outdev " + Quote(path) + " -blank as_needed -zisofs block_size=" + size + " -map " +
                Quote(src) + " / -set_filter_r --zisofs / -- -joliet on 2>/dev/null");
      images.push_back(path);
    }
    image = images.front();
  }
  static void TearDownTestSuite() { dir.reset(); }

  // The stored file's offset in the image and its stored length.
  static std::pair<std::int64_t, std::uint64_t> Stored(const std::string& path, const std::u16string& name) {
    auto iso = OpenIso(path, "rockridge");
    velDiskImageFile* entry = iso ? iso->GetRoot()->FindChild(name) : nullptr;
    if (!entry || !iso->IsZisofs(*entry)) return {-1, 0};
    velDiskImageIso::Extent single{};
    const auto extent = iso->ExtentsOf(*entry, single).front();
    return {extent.Block * 2048, extent.Length};
  }

  static std::unique_ptr<TempDir> dir;
  static std::string image;
  static std::vector<std::string> images;
};
std::unique_ptr<TempDir> ZisofsTest::dir;
std::string ZisofsTest::image;
std::vector<std::string> ZisofsTest::images;

// The Joliet and ISO 9660 records share their extents with the Rock Ridge records
// marked ZF: every view once wrote the compressed stream.
TEST_F(ZisofsTest, EveryViewExtractsAsThePeerToolsDo) {
  for (const std::string& z : images) {
    SCOPED_TRACE(z);
    ASSERT_GT(Stored(z, u"text.txt").first, 0);
    const std::string peer1 = z + ".xorriso", peer2 = z + ".bsdtar";
    test::Run("mkdir -p " + Quote(peer2));
    test::Run("xorriso -osirrox on -indev " + Quote(z) + " -extract / " + Quote(peer1) + " 2>/dev/null");
    test::Run("bsdtar -xf " + Quote(z) + " -C " + Quote(peer2));
    for (const char* view : {"joliet", "iso9660", "rockridge"}) {
      SCOPED_TRACE(view);
      const std::string ours = z + "." + view;
      int code = -1;
      Capture(Quote(kCli) + " x " + Quote(z) + " " + Quote(ours) + " --view " + view, &code);
      EXPECT_EQ(code, 0);
      const Listing listing = CliListing(z, view);
      for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const std::string shown = std::string(view) == "iso9660" ? Upper(name) : name;
        const std::string mine = ReadText(ours + "/" + shown);
        EXPECT_EQ(mine, ReadText(peer1 + "/" + name));
        EXPECT_EQ(mine, ReadText(peer2 + "/" + name));
        EXPECT_EQ(listing.at(shown), std::int64_t(mine.size()));
      }
      EXPECT_EQ(CliCat(z, view, std::string(view) == "iso9660" ? "TEXT.TXT" : "text.txt"),
                ReadText(*dir / "src/text.txt"));
    }
  }

  const std::string listing = Capture(Quote(kCli) + " ls --json " + Quote(image));
  std::map<std::string, std::string> compressed;
  for (const auto& e : ParseListingEntries(listing))
    compressed[e.at("name")] = e.count("compressed") ? e.at("compressed") : "";
  EXPECT_EQ(compressed["text.txt"], "zisofs");
  EXPECT_EQ(compressed["oneblk.txt"], "zisofs");
  const std::string info = Capture(Quote(kCli) + " info --json " + Quote(image));
  EXPECT_NE(info.find("\"zisofs_files\": 2,"), std::string::npos) << info;
}

// An unusable header or pointer table once came out as the whole declared size in
// zeros; now the read fails at once, in every view, and nothing is written.
// A long Rock Ridge name moves the record's last entries, ZF among them, into a
// continuation area: the Joliet view still finds the file compressed there.
TEST_F(ZisofsTest, JolietFindsTheZfEntryOfAContinuationArea) {
  const std::string src = *dir / "long", path = *dir / "long.iso";
  const std::string name = std::string(200, 'n') + ".txt";
  test::Run("mkdir -p " + Quote(src));
  WriteText(src + "/" + name, std::string(100000, 'x'));
  test::Run("xorriso -outdev " + Quote(path) + " -blank as_needed -map " + Quote(src) +
            " / -set_filter_r --zisofs / -- -joliet on 2>/dev/null");
  const std::string bytes = ReadText(path);
  ASSERT_NE(bytes.find(std::string("CE\x1c\x01", 4)), std::string::npos);
  ASSERT_NE(bytes.find(std::string("ZF\x10\x01pz", 6)), std::string::npos);
  for (const char* view : {"joliet", "rockridge"}) {
    SCOPED_TRACE(view);
    const Listing listing = CliListing(path, view);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing.begin()->second, 100000);
  }
}

TEST_F(ZisofsTest, DamagedStoredFilesFailAtOnceOrGiveZeros) {
  const auto [offset, length] = Stored(image, u"text.txt");
  ASSERT_GT(offset, 0);
  const auto original = ReadBytes(image);
  const std::uint32_t secondPointer = LE32(original.data() + offset + zf::HeaderBytes + 4);
  const struct {
    const char* name;
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
    bool unusable;  // the header or table: known when the tree loads
  } cases[] = {
      {"bad magic", offset, {0}, true},
      {"pointer past the data", offset + std::int64_t(zf::HeaderBytes) + 4, {0xFF, 0xFF, 0xFF, 0x00}, true},
      {"a block that does not inflate", offset + secondPointer - 40, std::vector<std::uint8_t>(32, 0x55), false},
  };
  for (const auto& c : cases) {
    const std::string copy = *dir / (std::string(c.name) + ".iso");
    WriteBytes(copy, original);
    Patch(copy, c.at, c.bytes);
    for (const char* view : {"rockridge", "joliet"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + view);
      auto opened = OpenIso(copy, view);
      ASSERT_NE(opened, nullptr);
      velDiskImageFile* entry = opened->GetRoot()->FindChild(u"text.txt");
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->Damaged, c.unusable);
      EXPECT_EQ(bool(entry->DamageFlags & DamageCompressed), c.unusable);
      bool ok = true;
      const std::string data = ExtractInProcess(copy, view, "text.txt", &ok);
      EXPECT_FALSE(ok);
      EXPECT_EQ(data.size(), c.unusable ? 0u : ReadText(*dir / "src/text.txt").size());
      EXPECT_EQ(std::int64_t(data.size()), entry->Size);
    }
  }
}

// A ZF entry claiming 4 GiB in a small image: listed as nothing, damaged, and
// extraction fails quickly with a line on stderr rather than writing gigabytes.
TEST_F(ZisofsTest, DeclaredSizeIsBoundedByTheImage) {
  const std::string copy = *dir / "huge.iso";
  auto bytes = ReadBytes(image);
  int patched = 0;
  static constexpr std::uint8_t kZf[] = {'Z', 'F', 16, 1, 'p', 'z'};
  for (std::size_t i = 0; i + 16 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, kZf, sizeof kZf) == 0) {
      for (std::size_t k = 0; k < 4; ++k) bytes[i + susp::ZfSize + k] = bytes[i + susp::ZfSize + 4 + k] = 0xFF;
      ++patched;
    }
  ASSERT_GT(patched, 0);
  WriteBytes(copy, bytes);
  for (const char* view : {"rockridge", "iso9660", "joliet"}) {
    SCOPED_TRACE(view);
    int code = -1;
    const Listing listing = CliListing(copy, view, &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(listing.at(std::string(view) == "iso9660" ? "TEXT.TXT" : "text.txt"), 0);
    const std::string out = *dir / (std::string("huge-") + view);
    const std::string err =
        Capture(Quote(kCli) + " x " + Quote(copy) + " " + Quote(out) + " --view " + view + " 2>&1 >/dev/null", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("xtracting"), std::string::npos) << err;
    EXPECT_LT(std::stoll(TrimEnd(Capture("du -sk " + Quote(out) + " 2>/dev/null | cut -f1; echo 0"))), 2048);
  }
}

// Hand-made stored files: a zero-length block is zeros, a block that inflates to
// more than the block size (a bomb) is damage, pointers that run backwards fail
// the read before anything is written.
TEST(ZisofsBlocks, ZeroBlocksBombsAndBackwardPointers) {
  constexpr std::uint64_t kBlock = 32768;
  const auto deflate = [](const std::string& text) {
    uLongf size = compressBound(uLong(text.size()));
    std::vector<std::uint8_t> out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    out.resize(size);
    return out;
  };
  // A file of two blocks; blocks holds each block's stored bytes.
  const auto make = [&](std::uint32_t size, const std::vector<std::vector<std::uint8_t>>& blocks, bool backwards) {
    std::vector<std::uint8_t> file(zf::Magic, zf::Magic + 8);
    for (int k = 0; k < 4; ++k) file.push_back(std::uint8_t(size >> (8 * k)));
    file.insert(file.end(), {4, 15, 0, 0});
    std::uint32_t at = zf::HeaderBytes + 4 * std::uint32_t(blocks.size() + 1);
    std::vector<std::uint32_t> pointers{at};
    for (const auto& b : blocks) pointers.push_back(at += std::uint32_t(b.size()));
    if (backwards) std::swap(pointers[1], pointers[2]);
    for (const std::uint32_t p : pointers)
      for (int k = 0; k < 4; ++k) file.push_back(std::uint8_t(p >> (8 * k)));
    for (const auto& b : blocks) file.insert(file.end(), b.begin(), b.end());
    return file;
  };
  const auto inflate = [](const std::vector<std::uint8_t>& file, std::uint64_t size, std::string& out) {
    out.clear();
    return InflateZisofs(
        file.size(), size,
        [&](std::uint64_t offset, std::uint8_t* to, std::size_t n) {
          if (offset >= file.size()) return std::size_t(0);
          n = std::min<std::size_t>(n, file.size() - offset);
          std::memcpy(to, file.data() + offset, n);
          return n;
        },
        [&](const std::uint8_t* data, std::size_t n) {
          out.append(reinterpret_cast<const char*>(data), n);
          return true;
        });
  };
  const std::string a(kBlock, 'a');
  std::string out;
  EXPECT_EQ(inflate(make(kBlock + 10, {deflate(a), {}}, false), kBlock + 10, out), ZisofsResult::Done);
  EXPECT_EQ(out, a + std::string(10, '\0'));

  const auto bomb = make(kBlock + 10, {deflate(a), deflate(std::string(4 * kBlock, 'x'))}, false);
  EXPECT_EQ(inflate(bomb, kBlock + 10, out), ZisofsResult::Damaged);
  EXPECT_EQ(out, a + std::string(10, '\0'));
  EXPECT_EQ(CheckZisofs(bomb.size(), kBlock + 10,
                        [&](std::uint64_t o, std::uint8_t* to, std::size_t n) {
                          std::memcpy(to, bomb.data() + o, n);
                          return n;
                        }),
            ZisofsResult::Done);  // only inflating finds a bomb

  EXPECT_EQ(inflate(make(kBlock + 10, {deflate(a), deflate("0123456789")}, true), kBlock + 10, out),
            ZisofsResult::Damaged);
  EXPECT_TRUE(out.empty());  // a table that runs backwards fails before anything is written
}

}  // namespace
}  // namespace vel::test
