// zisofs: files xorriso stores compressed read back as their original bytes in
// the Rock Ridge view; damaged headers, pointer tables and blocks load, mark
// damage and give zeros for what cannot be inflated.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "IsoSupport.h"
#include "common/ByteReader.h"
#include "image/FileFormats.h"
#include "iso/Zisofs.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

const std::string kCli = VELLICOR_CLI;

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
    WriteText(src + "/one-block.txt", std::string(32768, 'b'));
    WriteText(src + "/empty.txt", "");
    image = *dir / "z.iso";
    test::Run("xorriso -outdev " + Quote(image) + " -blank as_needed -map " + Quote(src) +
              " / -set_filter_r --zisofs / -- -joliet on 2>/dev/null");
  }
  static void TearDownTestSuite() { dir.reset(); }

  // The stored file's offset in the image and its stored length.
  static std::pair<std::int64_t, std::uint64_t> Stored(const std::string& path, const std::u16string& name) {
    auto opened = OpenDiskImage(path, 0, "rockridge");
    auto* iso = dynamic_cast<velDiskImageIso*>(opened.get());
    velDiskImageFile* entry = iso ? iso->GetRoot()->FindChild(name) : nullptr;
    if (!entry || !iso->IsZisofs(*entry)) return {-1, 0};
    const auto extent = iso->ExtentsOf(*entry).front();
    return {extent.Block * 2048, extent.Length};
  }

  static std::unique_ptr<TempDir> dir;
  static std::string image;
};
std::unique_ptr<TempDir> ZisofsTest::dir;
std::string ZisofsTest::image;

TEST_F(ZisofsTest, ExtractsAsThePeerToolsDo) {
  ASSERT_GT(Stored(image, u"text.txt").first, 0);
  const std::string ours = *dir / "ours", peer1 = *dir / "xorriso", peer2 = *dir / "bsdtar";
  test::Run("mkdir -p " + Quote(ours) + " " + Quote(peer2));
  int code = -1;
  Capture(Quote(kCli) + " x " + Quote(image) + " " + Quote(ours) + " --view rockridge", &code);
  EXPECT_EQ(code, 0);
  test::Run("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(peer1) + " 2>/dev/null");
  test::Run("bsdtar -xf " + Quote(image) + " -C " + Quote(peer2));
  for (const char* name : {"text.txt", "random.bin", "one-block.txt", "empty.txt"}) {
    SCOPED_TRACE(name);
    const std::string mine = ReadText(ours + "/" + name);
    EXPECT_EQ(mine, ReadText(peer1 + "/" + name));
    EXPECT_EQ(mine, ReadText(peer2 + "/" + name));
    EXPECT_EQ(mine, ReadText(*dir / "src" + "/" + name));
  }
  EXPECT_EQ(CliCat(image, "rockridge", "text.txt"), ReadText(*dir / "src/text.txt"));
  // The other views show the stored bytes, as recorded.
  EXPECT_LT(CliListing(image, "joliet")["text.txt"], 100000);

  const std::string listing = Capture(Quote(kCli) + " ls --json --view rockridge " + Quote(image));
  std::map<std::string, std::string> compressed;
  for (const auto& e : ParseListingEntries(listing))
    compressed[e.at("name")] = e.count("compressed") ? e.at("compressed") : "";
  EXPECT_EQ(compressed["text.txt"], "zisofs");
  EXPECT_EQ(compressed["one-block.txt"], "zisofs");
  const std::string info = Capture(Quote(kCli) + " info --json " + Quote(image));
  EXPECT_NE(info.find("\"zisofs_files\": 2,"), std::string::npos) << info;
}

TEST_F(ZisofsTest, DamagedStoredFilesLoadMarkedAndGiveZeros) {
  const auto [offset, length] = Stored(image, u"text.txt");
  ASSERT_GT(offset, 0);
  const auto original = ReadBytes(image);
  const std::uint32_t secondPointer = LE32(original.data() + offset + zf::HeaderBytes + 4);
  const struct {
    const char* name;
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
    bool loadDamage;  // known when the tree loads, before any inflating
  } cases[] = {
      {"bad magic", offset, {0}, true},
      {"pointer past the data", offset + zf::HeaderBytes + 4, {0xFF, 0xFF, 0xFF, 0x00}, true},
      {"a block that does not inflate", offset + secondPointer - 40, std::vector<std::uint8_t>(32, 0x55), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = *dir / (std::string(c.name) + ".iso");
    WriteBytes(copy, original);
    Patch(copy, c.at, c.bytes);
    auto opened = OpenDiskImage(copy, 0, "rockridge");
    auto* iso = dynamic_cast<velDiskImageIso*>(opened.get());
    ASSERT_NE(iso, nullptr);
    velDiskImageFile* entry = iso->GetRoot()->FindChild(u"text.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Damaged, c.loadDamage);
    EXPECT_EQ(bool(entry->DamageFlags & DamageCompressed), c.loadDamage);
    bool ok = true;
    const std::string data = ExtractInProcess(copy, "rockridge", "text.txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::int64_t(data.size()), entry->Size);
    EXPECT_NE(data, ReadText(*dir / "src/text.txt"));
  }
}

// Hand-made stored files: a zero-length block is zeros, a block that inflates to
// more than the block size (a bomb) or whose pointers run backwards is damage.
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
  EXPECT_EQ(out.size(), kBlock + 10);
}

}  // namespace
}  // namespace vel::test
