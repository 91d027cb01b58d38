// CD image sets open from the file a user picks: the data track reads like the
// ISO it was made from, the tracks view gives every track as a file, and damage
// is found where it lies.
#include <gtest/gtest.h>

#include "CdSupport.h"
#include "cdimage/CueSheet.h"
#include "cdimage/TrackSource.h"
#include "cdimage/TrackTree.h"
#include "common/Text.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

class CdSetTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    src = MakeCdSource(dir->Path());
    MakeCdIso(src, *dir / "d.iso");
    MakeCdIso(src, *dir / "at300.iso", 300);
  }
  static void TearDownTestSuite() { dir.reset(); }

  // The set of layout in its own folder, made once per test.
  std::string Set(const std::string& layout, const std::string& iso = "d.iso") {
    const std::string out = *dir / (layout + "-" + std::to_string(++made));
    MakeCdSet(layout, *dir / iso, out);
    return out;
  }
  static std::unique_ptr<TempDir> dir;
  static std::string src;
  static int made;
};
std::unique_ptr<TempDir> CdSetTest::dir;
std::string CdSetTest::src;
int CdSetTest::made = 0;

struct LayoutCase {
  const char* layout;
  const char* iso;
  const char* dataTrack;   // its file in the tracks view
  const char* audioTrack;  // and the audio track's
  const char* pcm;         // the samples make-cd-set.py wrote for it
};

// Each layout: the data track's files equal the source's, the data track as a
// file equals the ISO, and the audio track is a WAVE file of the samples.
TEST_F(CdSetTest, EveryLayoutReadsItsDataAndAudio) {
  const LayoutCase cases[] = {
      {"single", "d.iso", "Track 01.iso", "Track 02.wav", "track02.pcm"},
      {"split", "d.iso", "Track 01.iso", "Track 02.wav", "track02.pcm"},
      {"mode2", "d.iso", "Track 01.iso", "Track 02.wav", "track02.pcm"},
      {"motorola", "d.iso", "Track 01.iso", "Track 02.wav", "track02.pcm"},
      {"audiofirst", "at300.iso", "Track 02.iso", "Track 01.wav", "track01.pcm"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string out = Set(c.layout, c.iso);
    auto image = OpenSet(out + "/disc.cue");
    ASSERT_TRUE(image->IsOpen);
    EXPECT_EQ(image->FormatName, "Cue sheet");
    bool ok = false;
    EXPECT_EQ(EntryBytes(*image, u"b.bin", &ok), ReadBytes(src + "/b.bin"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(EntryBytes(*image, u"a.txt"), ReadBytes(src + "/a.txt"));

    ASSERT_TRUE(image->SelectNameView("tracks"));
    ASSERT_EQ(image->GetRoot()->Count(), 2);
    EXPECT_EQ(EntryBytes(*image, Utf8ToUtf16(c.dataTrack), &ok), ReadBytes(*dir / c.iso));
    EXPECT_TRUE(ok);
    const std::vector<std::uint8_t> wav = EntryBytes(*image, Utf8ToUtf16(c.audioTrack), &ok);
    EXPECT_TRUE(ok);
    const std::vector<std::uint8_t> pcm = ReadBytes(out + "/" + c.pcm);
    ASSERT_EQ(wav.size(), pcm.size() + 44);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
    // The other views are still there.
    EXPECT_TRUE(image->SelectNameView("joliet"));
    EXPECT_EQ(EntryBytes(*image, u"a.txt"), ReadBytes(src + "/a.txt"));
  }
}

// The WAVE files equal those of bchunk -w, header and all, for one file and for
// one file per track.
TEST_F(CdSetTest, AudioTracksEqualTheOtherToolsWaves) {
  if (SystemTool("bchunk").empty()) GTEST_SKIP() << "bchunk is not installed";
  for (const char* layout : {"single", "split"}) {
    SCOPED_TRACE(layout);
    const std::string out = Set(layout);
    const bool single = std::string(layout) == "single";
    const std::string bin = out + (single ? "/disc.bin" : "/disc (Track 2).bin");
    if (!single)
      WriteText(out + "/audio.cue",
                "FILE \"disc (Track 2).bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                "    INDEX 01 00:02:00\n");
    test::Run("bchunk -w " + Quote(bin) + " " + Quote(out + (single ? "/disc.cue" : "/audio.cue")) + " " +
              Quote(out + "/t") + " >/dev/null");
    auto image = OpenSet(out + "/disc.cue", "tracks");
    ASSERT_TRUE(image->IsOpen);
    EXPECT_EQ(image->CurrentNameView(), "tracks");
    EXPECT_EQ(EntryBytes(*image, u"Track 02.wav"), ReadBytes(out + (single ? "/t02.wav" : "/t01.wav")));
  }
}

}  // namespace
}  // namespace vel::test
