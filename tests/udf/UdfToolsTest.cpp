// UDF images made by real tools list and extract like their source tree (and like
// 7-Zip where it reads the kind), with dates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "UdfSupport.h"
#include "common/ByteReader.h"
#include "image/FileFormats.h"
#include "iso/IsoLayout.h"
#include "tests/support/Fixtures.h"
#include "udf/UdfProperties.h"

namespace vel::test {
namespace {

struct Kind {
  const char* name;
  const char* options;    // for mkudffs
  const char* partition;  // the partition kind info reports
  bool sevenZip;          // 7-Zip reads this kind
};

// mkudffs writes hard-disk, CD-RW (sparable) and DVD-RAM layouts, 512- and
// 2048-byte blocks, revisions 1.02 to 2.01, ICB strategy 4 and 4096, every kind
// of allocation descriptor, and file entries with and without the extended form.
const Kind kKinds[] = {
    {"hd-2048", "-m hd", "physical", true},
    {"hd-512", "-m hd --blocksize=512", "physical", true},
    {"udf-1.02", "-m hd -r 1.02", "physical", true},
    {"udf-1.50", "-m hd -r 1.50", "physical", true},
    {"strategy-4096", "-m hd --strategy=4096", "physical", false},
    {"ad-short", "-m hd --ad=short", "physical", true},
    {"ad-long", "-m hd --ad=long", "physical", true},
    {"no-efe", "-m hd --noefe", "physical", true},
    {"cdrw-sparable", "-m cdrw", "sparable", false},
    {"dvdram", "-m dvdram", "physical", true},
};

class UdfToolsTest : public ::testing::TestWithParam<Kind> {
public:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    MakeUdfSourceTree(*dir / "src");
  }
  static void TearDownTestSuite() { dir.reset(); }
  static std::unique_ptr<TempDir> dir;
};
std::unique_ptr<TempDir> UdfToolsTest::dir;

std::int64_t MTime(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_mtime) : -1;
}

TEST_P(UdfToolsTest, ListsAndExtractsLikeTheSource) {
  if (!HaveUdfTools()) GTEST_SKIP() << "mkudffs or udfclient missing (packages udftools, udfclient)";
  const Kind& k = GetParam();
  const std::string src = *dir / "src";
  // udfclient needs room beyond what it writes; the image file stays sparse.
  const std::string image = *dir / (std::string(k.name) + ".img");
  ASSERT_TRUE(MakeUdfImage(image, src, 200, k.options));

  int code = -1;
  const std::string json = Capture(std::string(VELLICOR_CLI) + " ls --json " + Quote(image), &code);
  EXPECT_NE(json.find("\"view\": \"udf\""), std::string::npos) << json.substr(0, 300);
  EXPECT_NE(json.find("\"format\": \"UDF image\""), std::string::npos);
  EXPECT_EQ(UdfCliListing(image, "", &code), FolderListing(src));
  EXPECT_EQ(code, 0);

  const std::string info = Capture(std::string(VELLICOR_CLI) + " info --json " + Quote(image), &code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_NE(info.find(std::string("\"kind\":\"") + k.partition + "\""), std::string::npos) << info;
  EXPECT_NE(info.find("\"files\": 65"), std::string::npos) << info;
  EXPECT_NE(info.find("\"folders\": 3"), std::string::npos) << info;

  const std::string out = *dir / (std::string(k.name) + "-out");
  test::Run(std::string(VELLICOR_CLI) + " x --quiet " + Quote(image) + " " + Quote(out));
  EXPECT_TRUE(SameTree(src, out));

  // udfclient records the time it wrote each file; 7-Zip gives the same dates.
  if (k.sevenZip && Capture("command -v 7zz").size() > 0) {
    const std::string peer = *dir / (std::string(k.name) + "-7z");
    test::Run("7zz x -y -bd -o" + Quote(peer) + " " + Quote(image) + " >/dev/null");
    EXPECT_TRUE(SameTree(peer, out));
    for (const char* file : {"a.txt", "sub/deep/file-7.txt", "big.bin", "with space/a name.dat"})
      EXPECT_EQ(MTime(out + "/" + file), MTime(peer + "/" + file)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UdfToolsTest, ::testing::ValuesIn(kKinds), [](const auto& param) {
  std::string name = param.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Write-once discs: mkudffs lays out a virtual partition and its VAT (1.50 and
// 2.00 formats) at the end of what it wrote; udfclient cannot add files to them.
TEST(UdfVatTest, VirtualPartitionsOpenThroughTheirTable) {
  if (!HaveUdfTools()) GTEST_SKIP() << "mkudffs missing (package udftools)";
  TempDir dir;
  const struct {
    const char* name;
    const char* options;
    const char* revision;
  } cases[] = {{"cdr", "-m cdr", "2.01"}, {"cdr-150", "-m cdr -r 1.50", "1.50"}, {"bdr", "-m bdr", "2.50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = dir / (std::string(c.name) + ".img");
    test::Run("$(command -v mkudffs || echo /usr/sbin/mkudffs) " + std::string(c.options) + " --label=VAT --new-file " +
              Quote(image) + " 20000 >/dev/null");
    int code = -1;
    const std::string info = Capture(std::string(VELLICOR_CLI) + " info --json " + Quote(image), &code);
    EXPECT_EQ(code, 0) << info;
    EXPECT_NE(info.find("\"kind\":\"virtual\""), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("\"revision\": \"") + c.revision + "\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"volume_label\": \"VAT\""), std::string::npos) << info;
    // The same disc cut before its VAT: the tree cannot be reached, and says so.
    Truncate(image, 2048 * 270);
    Capture(std::string(VELLICOR_CLI) + " ls " + Quote(image) + " 2>&1", &code);
    EXPECT_EQ(code, 1);
  }
}

// pycdlib writes UDF 2.60 symbolic links: they list with their targets and
// extract as links, relative, upward and absolute alike.
TEST(UdfLinkTest, SymbolicLinksKeepTheirTargets) {
  int code = -1;
  Capture("/usr/bin/python3 -c 'import pycdlib' 2>/dev/null", &code);  // Debian's package
  if (code != 0) GTEST_SKIP() << "pycdlib missing (package python3-pycdlib)";
  TempDir dir;
  const std::string image = dir / "links.iso";
  const std::string script =
      "import io, sys, pycdlib\n"
      "iso = pycdlib.PyCdlib()\n"
      "iso.new(udf='2.60', interchange_level=3)\n"
      "iso.add_fp(io.BytesIO(b'hello'), 5, '/HELLO.TXT;1', udf_path='/hello.txt')\n"
      "iso.add_directory('/DIR', udf_path='/dir')\n"
      "iso.add_symlink(udf_symlink_path='/link', udf_target='hello.txt')\n"
      "iso.add_symlink(udf_symlink_path='/dir/up', udf_target='../hello.txt')\n"
      "iso.add_symlink(udf_symlink_path='/abs', udf_target='/etc/hostname')\n"
      "iso.write(sys.argv[1])\n";
  WriteText(dir / "make.py", script);
  ASSERT_TRUE(test::Run("/usr/bin/python3 " + Quote(dir / "make.py") + " " + Quote(image)));
  const std::string listing = Capture(std::string(VELLICOR_CLI) + " ls -R --view udf " + Quote(image), &code);
  EXPECT_EQ(code, 0);
  for (const char* line : {" link -> hello.txt\n", " dir/up -> ../hello.txt\n", " abs -> /etc/hostname\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
  ASSERT_TRUE(test::Run(std::string(VELLICOR_CLI) + " x --view udf " + Quote(image) + " " + Quote(dir / "out")));
  const auto target = [](const std::string& path) {
    char buffer[256] = {};
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? std::string("(not a link)") : std::string(buffer, std::size_t(n));
  };
  EXPECT_EQ(target(dir / "out/link"), "hello.txt");
  EXPECT_EQ(target(dir / "out/dir/up"), "../hello.txt");
  EXPECT_EQ(target(dir / "out/abs"), "/etc/hostname");
}

class UdfBridgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    MakeUdfSourceTree(dir / "src");
    WriteText(dir / "src/ünïcode name.txt", "utf-16 names\n");
    WriteText(dir / "src/0README.TXT", "Use a UDF reader.\n");
  }
  TempDir dir;
};

// genisoimage -udf: the same tree in ISO 9660, Joliet, Rock Ridge and UDF. The
// first view stays the one the ISO side picks.
TEST_F(UdfBridgeTest, BridgeKeepsItsFirstViewAndReadsUdf) {
  const std::string image = dir / "bridge.iso";
  ASSERT_TRUE(test::Run("genisoimage -quiet -udf -J -R -o " + Quote(image) + " " + Quote(dir / "src")));
  const std::string json = Capture(std::string(VELLICOR_CLI) + " ls --json " + Quote(image));
  EXPECT_NE(json.find("\"view\": \"joliet\""), std::string::npos);
  EXPECT_EQ(UdfCliListing(image, "udf"), FolderListing(dir / "src"));
  test::Run(std::string(VELLICOR_CLI) + " x --quiet --view udf " + Quote(image) + " " + Quote(dir / "out"));
  EXPECT_TRUE(SameTree(dir / "src", dir / "out"));
  // genisoimage keeps the source's dates, with their zone.
  for (const char* file : {"a.txt", "sub/deep/file-7.txt", "ünïcode name.txt"})
    EXPECT_EQ(MTime(dir / "out" + "/" + file), MTime(dir / "src" + "/" + file)) << file;
  if (Capture("command -v 7zz").size() > 0) {
    test::Run("7zz x -y -bd -tUdf -o" + Quote(dir / "peer") + " " + Quote(image) + " >/dev/null");
    EXPECT_TRUE(SameTree(dir / "peer", dir / "out"));
  }
}

// A stub bridge: its ISO 9660 and Joliet roots hold only the README (the records
// after it are cleared), every file is in UDF. It opens in the UDF view.
TEST_F(UdfBridgeTest, StubBridgeOpensInTheUdfView) {
  const std::string image = dir / "stub.iso";
  ASSERT_TRUE(test::Run("genisoimage -quiet -udf -J -R -o " + Quote(image) + " " + Quote(dir / "src")));
  std::vector<std::uint8_t> bytes = ReadBytes(image);
  for (std::size_t sector = 16; sector < 20; ++sector) {
    const std::size_t vd = sector * 2048;
    if ((bytes[vd] != 1 && bytes[vd] != 2) || std::string(bytes.begin() + vd + 1, bytes.begin() + vd + 6) != "CD001")
      continue;
    const std::size_t root = std::size_t(LE32(bytes.data() + vd + vd::RootRecord + dr::Extent)) * 2048;
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) pos += bytes[root + pos];  // ".", ".." and "0README.TXT"
    std::fill(bytes.begin() + std::ptrdiff_t(root + pos), bytes.begin() + std::ptrdiff_t(root + 2048), 0);
  }
  WriteBytes(image, bytes);
  const std::string json = Capture(std::string(VELLICOR_CLI) + " ls --json " + Quote(image));
  EXPECT_NE(json.find("\"view\": \"udf\""), std::string::npos) << json.substr(0, 300);
  EXPECT_EQ(UdfCliListing(image, ""), FolderListing(dir / "src"));
  EXPECT_EQ(UdfCliListing(image, "joliet").size(), 1u);
  EXPECT_EQ(UdfCliListing(image, "iso9660").size(), 1u);
}

// The properties window's UDF rows come from the core.
TEST_F(UdfBridgeTest, PropertiesRowsOfTheUdfVolume) {
  const std::string image = dir / "bridge.iso";
  ASSERT_TRUE(test::Run("genisoimage -quiet -udf -J -R -V BRIDGE -o " + Quote(image) + " " + Quote(dir / "src")));
  auto opened = OpenDiskImage(image);
  auto* udf = dynamic_cast<velDiskImageUdf*>(opened.get());
  ASSERT_TRUE(udf && udf->HasUdf);
  const InfoRows rows = UdfVolumeRows(*udf);
  EXPECT_EQ(RowValue(rows, "UDF revision"), "1.02");
  EXPECT_EQ(RowValue(rows, "Logical volume identifier"), "BRIDGE");
  EXPECT_EQ(RowValue(rows, "Block size"), "2048");
  EXPECT_EQ(RowValue(rows, "Partitions"), "0 physical");
  EXPECT_EQ(RowValue(rows, "Files"), "67");
  EXPECT_EQ(RowValue(rows, "Damage"), "none");
}

}  // namespace
}  // namespace vel::test
