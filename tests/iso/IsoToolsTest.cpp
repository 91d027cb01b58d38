// Every view of images made by real tools lists and reads like the peer tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "IsoSupport.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

// Builds CD images once for the suite with xorriso and genisoimage, wraps some of them behind a
// raw sector layout or a header, and runs one parameterised test per image. For each view the test
// compares the CLI's listing and the sampled files' data, read through the CLI and in this
// process, with the peers' answers, which are cached per plain image. The images live in a static
// temporary folder, so the suite's set-up has to run before a test body. The UTF-8 name test
// stands apart and makes its own image.
struct Image {
  std::string name;      // file in the fixture folder
  // Empty when the peers read the image itself. A wrapped image holds the same volume, so the
  // twin's listing and data are the expected ones: raw.bin is checked against xorriso.iso.
  std::string peerTwin;  // the plain image the peers read (wrapped images)
  std::vector<std::string> views;
  std::string firstView;
};

class IsoToolsTest : public ::testing::TestWithParam<Image> {
public:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    const std::string src = *dir / "src";
    MakeSourceTree(src);
    // Has to be in the source tree before the images are made, since -b below takes a path
    // relative to that tree. Each image made from src therefore lists this file too.
    WriteText(src + "/boot.img", std::string(4096, '\0'));
    test::Run("xorriso -as mkisofs -J -joliet-long -R -o " + Quote(*dir / "xorriso.iso") + " " + Quote(src));
    test::Run("genisoimage -quiet -J -joliet-long -R -o " + Quote(*dir / "genisoimage.iso") + " " + Quote(src));
    test::Run("genisoimage -quiet -J -joliet-long -o " + Quote(*dir / "joliet.iso") + " " + Quote(src));
    test::Run("genisoimage -quiet -o " + Quote(*dir / "plain.iso") + " " + Quote(src));
    test::Run("xorriso -as mkisofs -J -R -b boot.img -no-emul-boot -boot-load-size 4 -o " + Quote(*dir / "boot.iso") +
              " " + Quote(src));
    WrapRawCd(*dir / "xorriso.iso", *dir / "raw.bin");
    // A start at 1000 is not a multiple of the 2048-byte sector, while 307200 is exactly 150
    // sectors, so an unaligned and an aligned offset are both covered.
    AddHeader(*dir / "genisoimage.iso", *dir / "header1000.img", 1000);
    AddHeader(*dir / "genisoimage.iso", *dir / "nero.nrg", 307200);
  }
  static void TearDownTestSuite() { dir.reset(); }
  static std::unique_ptr<TempDir> dir;
};
std::unique_ptr<TempDir> IsoToolsTest::dir;

const std::vector<std::string> kAllViews = {"joliet", "rockridge", "iso9660"};

// The data of the files a test compares: all but most of the 150 small ones.
bool Sampled(const std::string& path, std::int64_t size) {
  if (size < 0) return false;
  if (path.find("many/") == std::string::npos) return true;
  // The space after the number keeps the match exact: "number 7 " does not match "number 70 ".
  return path.find("number 7 ") != std::string::npos || path.find("number 149 ") != std::string::npos;
}

struct PeerView {
  Listing listing;
  std::map<std::string, std::string> data;
};

// The peers read each plain image once per view; wrapped twins reuse it.
const PeerView& Peer(const std::string& image, const std::string& view) {
  // References into a std::map stay valid when later entries are inserted, so a caller may keep
  // the returned view while others are added.
  static std::map<std::string, PeerView> cache;
  const std::string key = image + "|" + view;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  PeerView& p = cache[key];
  // The listing's keys are cleaned names, such as FILE.TXT for FILE.TXT;1, and the peer finds a
  // file only under its own spelling.
  std::map<std::string, std::string> rawPaths;
  p.listing = PeerListing(image, view, &rawPaths);
  for (const auto& [path, size] : p.listing)
    if (Sampled(path, size)) p.data[path] = PeerCat(image, view, rawPaths[path]);
  return p;
}

TEST_P(IsoToolsTest, ListsAndReadsLikeThePeers) {
  const Image& c = GetParam();
  const std::string image = *dir / c.name;
  const std::string twin = *dir / (c.peerTwin.empty() ? c.name : c.peerTwin);
  const std::string first = Capture(std::string(VELLICOR_CLI) + " ls --json " + Quote(image));
  EXPECT_NE(first.find("\"view\": \"" + c.firstView + "\""), std::string::npos) << first.substr(0, 400);
  for (const std::string& view : c.views) {
    SCOPED_TRACE(view);
    int code = -1;
    const Listing ours = CliListing(image, view, &code);
    EXPECT_EQ(code, 0);
    const PeerView& peer = Peer(twin, view);
    // Two empty listings would compare equal, so a peer that printed nothing has to stop the test
    // here.
    ASSERT_GT(peer.listing.size(), 20u);
    EXPECT_EQ(ours, peer.listing);
    // One file through the CLI, all sampled ones through the library.
    const auto& [someFile, someData] = *peer.data.begin();
    // Compared inside EXPECT_TRUE so that a mismatch prints the path and not the whole file
    // contents.
    EXPECT_TRUE(CliCat(image, view, someFile, &code) == someData) << someFile;
    EXPECT_EQ(code, 0);
    for (const auto& [path, data] : peer.data) {
      SCOPED_TRACE(path);
      bool ok = false;
      EXPECT_TRUE(ExtractInProcess(image, view, path, &ok) == data);
      EXPECT_TRUE(ok);
    }
  }
  // A view the image does not have is refused.
  for (const std::string& view : kAllViews) {
    // Images with all three views skip this loop's body; plain.iso goes through it twice, for
    // joliet and rockridge.
    if (std::find(c.views.begin(), c.views.end(), view) != c.views.end()) continue;
    int code = -1;
    Capture(std::string(VELLICOR_CLI) + " ls " + Quote(image) + " --view " + view + " 2>/dev/null", &code);
    EXPECT_EQ(code, 2) << view;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, IsoToolsTest,
                         ::testing::Values(Image{"xorriso.iso", "", kAllViews, "joliet"},
                                           Image{"genisoimage.iso", "", kAllViews, "joliet"},
                                           Image{"joliet.iso", "", {"joliet", "iso9660"}, "joliet"},
                                           Image{"plain.iso", "", {"iso9660"}, "iso9660"},
                                           Image{"boot.iso", "", kAllViews, "joliet"},
                                           Image{"raw.bin", "xorriso.iso", kAllViews, "joliet"},
                                           Image{"header1000.img", "genisoimage.iso", kAllViews, "joliet"},
                                           Image{"nero.nrg", "genisoimage.iso", kAllViews, "joliet"}),
                         [](const ::testing::TestParamInfo<Image>& param) {
                           std::string name = param.param.name;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // xorriso.iso becomes xorriso_iso.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// ISO 9660:1999 stores UTF-8 names in the primary tree: they list and read as
// bsdtar shows them; plain ASCII names stay as they were.
TEST(IsoNames, Utf8NamesInTheIso9660View) {
  TempDir dir;
  const std::string name = "\u00dcn\u00efc\u00f8d\u00e9 na\u00efve.txt";
  test::Run("mkdir -p " + Quote(dir / "src"));
  WriteText(dir / "src" + "/" + name, "naive\n");
  WriteText(dir / "src/PLAIN.TXT", "x");
  test::Run("genisoimage -quiet -iso-level 4 -o " + Quote(dir / "l4.iso") + " " + Quote(dir / "src"));
  // Outside a UTF-8 locale bsdtar prints non-ASCII bytes as escapes, and the search for the name
  // below would fail.
  const std::string peer = Capture("LC_ALL=C.UTF-8 bsdtar -tf " + Quote(dir / "l4.iso"));
  ASSERT_NE(peer.find(name), std::string::npos);
  const Listing listing = CliListing(dir / "l4.iso", "iso9660");
  EXPECT_EQ(listing, (Listing{{name, 6}, {"PLAIN.TXT", 1}}));
  EXPECT_EQ(CliCat(dir / "l4.iso", "iso9660", name), "naive\n");
}

}  // namespace
}  // namespace vel::test
