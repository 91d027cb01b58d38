// CD image sets open from the file a user picks: the data track reads like the
// ISO it was made from, the tracks view gives every track as a file, and damage
// is found where it lies.
#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_EQ(image->FormatName, "Generic ISO image in cue sheet");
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

namespace vel::test {
namespace {

// Offset of the file's data in the ISO (its first block, from the Joliet record).
std::int64_t FileSector(velDiskImage& image, const std::u16string& name) {
  velDiskImageFile* entry = image.GetRoot()->FindEntry(name);
  return entry ? entry->FirstBlock : -1;
}

// A sector whose EDC fails cannot be read: the file holding it fails to extract
// (the rest of it and every other file still come out), and the reason names the
// sector.
TEST_F(CdSetTest, AWrongEdcMakesItsSectorUnreadable) {
  const std::string out = Set("single");
  std::int64_t sector = 0;
  {
    auto image = OpenSet(out + "/disc.cue");
    ASSERT_TRUE(image->IsOpen);
    sector = FileSector(*image, u"b.bin");
    ASSERT_GT(sector, 16);
  }
  Patch(out + "/disc.bin", (sector + 1) * 2352 + 100, {0x5A});  // user data of b.bin's second sector
  auto image = OpenSet(out + "/disc.cue");
  ASSERT_TRUE(image->IsOpen);
  bool ok = true;
  const auto bytes = EntryBytes(*image, u"b.bin", &ok);
  EXPECT_FALSE(ok);
  const auto want = ReadBytes(src + "/b.bin");
  ASSERT_EQ(bytes.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 2048, bytes.begin()));  // the sector before it
  EXPECT_TRUE(std::all_of(bytes.begin() + 2048, bytes.begin() + 4096, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(want.begin() + 4096, want.end(), bytes.begin() + 4096));
  EXPECT_EQ(EntryBytes(*image, u"a.txt", &ok), ReadBytes(src + "/a.txt"));
  EXPECT_TRUE(ok);
  const std::string why = "sector " + std::to_string(sector + 1) + " of track 1 fails its EDC check";
  EXPECT_EQ(image->Source()->UnreadableReason(0, image->Source()->Size()), why);
  EXPECT_EQ(image->DamageReason(*image->GetRoot()->FindEntry(u"b.bin")), "its data cannot be read: " + why);
}

// A cut file: the audio track lacks its end, which the tracks view marks and the
// disc's problems name; the data track still reads.
TEST_F(CdSetTest, ACutFileMarksTheTrackItCuts) {
  const std::string out = Set("split");
  Truncate(out + "/disc (Track 2).bin", 2352 * 200);  // pregap 150 + 50 of its 300 frames
  auto image = OpenSet(out + "/disc.cue", "tracks");
  ASSERT_TRUE(image->IsOpen);
  EXPECT_EQ(image->ContainerLayers.size(), 1u);
  // The last track of a file is as long as the file holds: the cut shortens it.
  velDiskImageFile* wav = image->GetRoot()->FindEntry(u"Track 02.wav");
  ASSERT_NE(wav, nullptr);
  EXPECT_EQ(wav->Size, 44 + 50 * 2352);
  EXPECT_EQ(EntryBytes(*image, u"Track 01.iso"), ReadBytes(*dir / "d.iso"));
}

// A cut in the middle of one file: the track before the next one's index has its
// length from the sheet, and what its file lacks is damage.
TEST_F(CdSetTest, ACutBeforeTheNextTrackIsDamage) {
  const std::string out = Set("single");
  const std::int64_t isoSectors = std::int64_t(ReadBytes(*dir / "d.iso").size() / 2048);
  Truncate(out + "/disc.bin", (isoSectors - 10) * 2352);
  auto image = OpenSet(out + "/disc.cue");
  ASSERT_TRUE(image->IsOpen);
  ASSERT_TRUE(image->SelectNameView("tracks"));
  velDiskImageFile* iso = image->GetRoot()->FindEntry(u"Track 01.iso");
  ASSERT_NE(iso, nullptr);
  EXPECT_TRUE(iso->Damaged);
  bool ok = true;
  EntryBytes(*image, u"Track 01.iso", &ok);
  EXPECT_FALSE(ok);
  const auto& layer = *image->ContainerLayers.back();
  ASSERT_EQ(layer.Problems().size(), 1u);  // track 2, the last of the file, is as long as the file holds: none
  EXPECT_EQ(layer.Problems()[0],
            "track 1 lacks 10 of its " + std::to_string(isoSectors) + " sectors: \"disc.bin\" ends before them");
}

// A cut through a file of the volume marks that file as the tree loads.
TEST_F(CdSetTest, AFileOverTheCutIsMarkedAsTheTreeLoads) {
  const std::string out = Set("single");
  std::int64_t sector = 0;
  {
    auto image = OpenSet(out + "/disc.cue");
    ASSERT_TRUE(image->IsOpen);
    sector = FileSector(*image, u"b.bin");
  }
  Truncate(out + "/disc.bin", (sector + 10) * 2352);
  auto image = OpenSet(out + "/disc.cue");
  ASSERT_TRUE(image->IsOpen);
  const velDiskImageFile* b = image->GetRoot()->FindEntry(u"b.bin");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Damaged);
  EXPECT_EQ(image->DamageReason(*b), "its data cannot be read: sector " + std::to_string(sector + 10) +
                                         " of track 1 lies past the end of \"disc.bin\"");
  EXPECT_FALSE(image->GetRoot()->FindEntry(u"a.txt")->Damaged);
  EXPECT_FALSE(image->Problems().empty());
}

// Names are matched without regard to case when the exact one is missing, and a
// name reaching outside the sheet's folder is looked up in it by its last part.
TEST_F(CdSetTest, FilesAreFoundBesideTheSheetOnly) {
  const std::string out = Set("single");
  test::Run("mv " + Quote(out + "/disc.bin") + " " + Quote(out + "/DISC.BIN"));
  auto image = OpenSet(out + "/disc.cue");
  EXPECT_TRUE(image->IsOpen);

  test::Run("mkdir -p " + Quote(out + "/inner"));
  WriteText(out + "/inner/up.cue", "FILE \"../DISC.BIN\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
  std::string error;
  image = OpenSet(out + "/inner/up.cue", {}, &error);
  EXPECT_FALSE(image->IsOpen);
  EXPECT_EQ(error, out + "/inner/up.cue: the cue sheet names \"../DISC.BIN\", which is missing");
  test::Run("cp " + Quote(out + "/DISC.BIN") + " " + Quote(out + "/inner/disc.bin"));
  EXPECT_TRUE(OpenSet(out + "/inner/up.cue")->IsOpen);
}

// Sheets that cannot describe a disc are refused with the reason; the files they
// name exist, so only the sheet is at fault.
TEST(CueSheetTest, BadSheetsAreRefusedWithTheirReason) {
  struct Case {
    const char* sheet;
    const char* error;
  };
  const Case cases[] = {
      {"TRACK 01 AUDIO\n", "line 1 of the cue sheet places a track before any FILE"},
      {"FILE a BINARY\nTRACK 01 MODE3/2352\n",
       "line 2 of the cue sheet is not a track number and mode the sheet can have"},
      {"FILE a BINARY\nTRACK 100 AUDIO\n", "line 2 of the cue sheet is not a track number and mode the sheet can have"},
      {"FILE a BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
       "track 1 of the cue sheet does not follow track 2"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "line 3 of the cue sheet is not an index number and time"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "line 3 of the cue sheet is not an index number and time"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 999:00:00\n",
       "line 3 of the cue sheet is not an index number and time"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", "track 1 of the cue sheet has no INDEX 01"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
       "track 2 of the cue sheet starts before the one before it"},
      {"FILE \"a.wav\" WAVE\n",
       "the cue sheet's file \"a.wav\" is of type WAVE; only BINARY and MOTOROLA files are read"},
      {"REM only\n", "the cue sheet names no track"},
  };
  TempDir dir;
  WriteBytes(dir / "a", std::vector<std::uint8_t>(2352 * 40));
  const CdFileOpener file = SetFolderOpener(dir / "x.cue");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const CdOpenResult r = ParseCueSheet(c.sheet, file);
    EXPECT_EQ(r.Disc, nullptr);
    EXPECT_EQ(r.Error, c.error);
  }
}

// One file, several tracks of different modes and gaps: each track's place in the
// file and on the disc.
TEST(CueSheetTest, TracksArePlacedInTheirFileAndOnTheDisc) {
  TempDir dir;
  WriteBytes(dir / "a.bin", std::vector<std::uint8_t>(2048 * 100 + 2352 * 500));
  WriteBytes(dir / "b.bin", std::vector<std::uint8_t>(2352 * 80));
  const char* sheet =
      "REM made by hand\n"
      "FILE \"a.bin\" BINARY\n"
      "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n    POSTGAP 00:02:00\n"
      "  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 00 00:01:25\n    INDEX 01 00:03:25\n"
      "  TRACK 03 AUDIO\n    INDEX 01 00:05:25\n"
      "FILE b.bin MOTOROLA\n"
      "  TRACK 04 AUDIO\n    INDEX 01 00:00:10\n";
  const CdOpenResult r = ParseCueSheet(sheet, SetFolderOpener(dir / "x.cue"));
  ASSERT_NE(r.Disc, nullptr) << r.Error;
  const auto& t = r.Disc->Tracks;
  ASSERT_EQ(t.size(), 4u);
  struct Want {
    std::int64_t start, length, pregap, offset;
    int file;
  };
  const Want want[] = {
      {0, 100, 0, 0, 0},
      {100 + 150 + 75 + 150, 150, 75 + 150, 2048 * 100 + 2352 * 150, 0},
      {100 + 150 + 75 + 150 + 150, 500 - 300, 0, 2048 * 100 + 2352 * 300, 0},
      {100 + 150 + 75 + 150 + 150 + 200, 70, 0, 2352 * 10, 1},  // the 10 frames before INDEX 01 are no track's
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(t[i].Start, want[i].start);
    EXPECT_EQ(t[i].Length, want[i].length);
    EXPECT_EQ(t[i].Pregap, want[i].pregap);
    EXPECT_EQ(t[i].Offset, want[i].offset);
    EXPECT_EQ(t[i].File, want[i].file);
  }
  EXPECT_TRUE(t[3].BigEndianAudio);
  EXPECT_FALSE(t[1].BigEndianAudio);
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

class ChdTest : public CdSetTest {};

// chdman's CD codecs, one at a time and its default mix: the data track reads
// like the ISO, the audio track like the samples and like the set chdman
// extracts again.
TEST_F(ChdTest, EveryCodecReadsLikeTheSet) {
  if (SystemTool("chdman").empty()) GTEST_SKIP() << "chdman is not installed";
  const std::string out = Set("single");
  for (const char* codecs : {"", "cdlz", "cdzl", "cdfl", "none"}) {
    SCOPED_TRACE(codecs);
    const std::string chd = out + "/disc-" + codecs + ".chd";
    test::Run("chdman createcd -f -i " + Quote(out + "/disc.cue") + " -o " + Quote(chd) +
              (*codecs ? std::string(" -c ") + codecs : std::string()) + " >/dev/null 2>&1");
    auto image = OpenSet(chd);
    ASSERT_TRUE(image->IsOpen);
    EXPECT_EQ(image->FormatName, "Generic ISO image in CHD v5");
    EXPECT_EQ(EntryBytes(*image, u"b.bin"), ReadBytes(src + "/b.bin"));
    ASSERT_TRUE(image->SelectNameView("tracks"));
    EXPECT_EQ(EntryBytes(*image, u"Track 01.iso"), ReadBytes(*dir / "d.iso"));
    bool ok = false;
    const auto wav = EntryBytes(*image, u"Track 02.wav", &ok);
    EXPECT_TRUE(ok);
    const auto pcm = ReadBytes(out + "/track02.pcm");
    ASSERT_EQ(wav.size(), pcm.size() + 44);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
    if (*codecs) continue;
    // What chdman extracts again reads the same through its sheet.
    test::Run("chdman extractcd -f -i " + Quote(chd) + " -o " + Quote(out + "/back.cue") + " -ob " +
              Quote(out + "/back.bin") + " >/dev/null 2>&1");
    auto back = OpenSet(out + "/back.cue", "tracks");
    ASSERT_TRUE(back->IsOpen);
    EXPECT_EQ(EntryBytes(*back, u"Track 02.wav"), wav);
  }
}

// Damage: a hunk that no longer decodes to its CRC makes its frames unreadable,
// named by the hunk; a map that fails its own CRC refuses the file.
TEST_F(ChdTest, DamageIsFoundByTheCrcs) {
  if (SystemTool("chdman").empty()) GTEST_SKIP() << "chdman is not installed";
  const std::string out = Set("single");
  const std::string chd = out + "/disc.chd";
  test::Run("chdman createcd -f -c cdzl -i " + Quote(out + "/disc.cue") + " -o " + Quote(chd) + " >/dev/null 2>&1");
  const auto bytes = ReadBytes(chd);
  std::uint64_t mapOffset = 0;
  for (int i = 0; i < 8; ++i) mapOffset = (mapOffset << 8) | bytes[std::size_t(40 + i)];
  ASSERT_GT(mapOffset, 1000u);

  const std::string hunk = out + "/hunk.chd";
  test::Run("cp " + Quote(chd) + " " + Quote(hunk));
  // Inside the last hunk stored before the map: the end of the audio track.
  Patch(hunk, std::int64_t(mapOffset) - 200, {std::uint8_t(bytes[mapOffset - 200] ^ 0x10)});
  auto image = OpenSet(hunk, "tracks");
  ASSERT_TRUE(image->IsOpen);
  EXPECT_EQ(EntryBytes(*image, u"Track 01.iso"), ReadBytes(*dir / "d.iso"));
  bool ok = true;
  EntryBytes(*image, u"Track 02.wav", &ok);
  EXPECT_FALSE(ok);
  const std::string why(image->DamageReason(*image->GetRoot()->FindEntry(u"Track 02.wav")));
  EXPECT_TRUE(why.find("its data cannot be read: track 2: hunk ") == 0 &&
              (why.ends_with(" fails its CRC") || why.ends_with(" does not decompress")))
      << why;

  const std::string map = out + "/map.chd";
  test::Run("cp " + Quote(chd) + " " + Quote(map));
  Patch(map, std::int64_t(mapOffset) + 10, {std::uint8_t(bytes[mapOffset + 10] ^ 0xFF)});
  std::string error;
  EXPECT_FALSE(OpenSet(map, {}, &error)->IsOpen);
  EXPECT_EQ(error, map + ": the CHD file has a hunk map that fails its CRC");
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

// CloneCD: the descriptor's table places the tracks; without it, the Q channel
// of the subchannel file does; the .img picked instead of the .ccd opens the set.
TEST_F(CdSetTest, CloneCdFromItsTableOrItsSubchannel) {
  const std::string out = Set("clonecd");
  std::string text;
  {
    const auto bytes = ReadBytes(out + "/disc.ccd");
    text.assign(bytes.begin(), bytes.end());
  }
  const std::string withoutToc = text.substr(0, text.find("[Entry 0]")) + text.substr(text.find("[TRACK 1]"));
  WriteText(out + "/notoc.ccd", withoutToc);
  test::Run("cp " + Quote(out + "/disc.img") + " " + Quote(out + "/notoc.img") + " && cp " + Quote(out + "/disc.sub") +
            " " + Quote(out + "/notoc.sub"));
  for (const char* file : {"disc.ccd", "notoc.ccd", "disc.img"}) {
    SCOPED_TRACE(file);
    auto image = OpenSet(out + "/" + file, "tracks");
    ASSERT_TRUE(image->IsOpen);
    EXPECT_EQ(image->FormatName, "Generic ISO image in CloneCD image");
    EXPECT_EQ(EntryBytes(*image, u"Track 01.iso"), ReadBytes(*dir / "d.iso"));
    const auto wav = EntryBytes(*image, u"Track 02.wav");
    const auto pcm = ReadBytes(out + "/track02.pcm");
    ASSERT_EQ(wav.size(), pcm.size() + 44);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
  }
  test::Run("rm " + Quote(out + "/notoc.sub"));
  std::string error;
  EXPECT_FALSE(OpenSet(out + "/notoc.ccd", {}, &error)->IsOpen);
  EXPECT_EQ(error, out + "/notoc.ccd: the CloneCD descriptor lists no track, and no subchannel file tells them");
}

// A raw image of 2448-byte sectors with no sheet: the subchannel bytes are passed over.
TEST_F(CdSetTest, RawSectorsWithSubchannelOpenWithoutASheet) {
  const std::string out = Set("raw2448");
  auto image = OpenSet(out + "/disc.img");
  ASSERT_TRUE(image->IsOpen);
  EXPECT_EQ(image->FormatName, "Generic ISO image in raw 2448-byte sectors");
  EXPECT_EQ(EntryBytes(*image, u"b.bin"), ReadBytes(src + "/b.bin"));
}

// The .bin picked instead of its sheet opens the set, audio first included (no
// data track at sector 0, which alone opened nothing).
TEST_F(CdSetTest, TheBinOfASheetOpensItsSet) {
  const std::string out = Set("audiofirst", "at300.iso");
  auto image = OpenSet(out + "/disc.bin");
  ASSERT_TRUE(image->IsOpen);
  EXPECT_EQ(EntryBytes(*image, u"a.txt"), ReadBytes(src + "/a.txt"));
  EXPECT_TRUE(image->SelectNameView("tracks"));

  // A sheet beside the bin that names another file is not the bin's: the bin is
  // read on its own, as before.
  const std::string other = Set("single");
  test::Run("cp " + Quote(other + "/disc.bin") + " " + Quote(other + "/copy.bin"));
  test::Run("cp " + Quote(other + "/disc.cue") + " " + Quote(other + "/copy.cue"));
  auto copy = OpenSet(other + "/copy.bin");
  ASSERT_TRUE(copy->IsOpen);
  EXPECT_EQ(copy->FormatName, "Binary data CD Image");
}

// A disc of audio tracks only opens in the tracks reader.
TEST_F(CdSetTest, AnAudioCdHasItsTracksAlone) {
  const std::string out = Set("split");
  WriteText(out + "/audio.cue",
            "FILE \"disc (Track 2).bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
            "    INDEX 01 00:02:00\n");
  auto image = OpenSet(out + "/audio.cue");
  ASSERT_TRUE(image->IsOpen);
  EXPECT_EQ(image->FormatName, "Audio CD in cue sheet");
  EXPECT_EQ(image->CurrentNameView(), "tracks");
  ASSERT_EQ(image->GetRoot()->Count(), 1);
  const auto wav = EntryBytes(*image, u"Track 01.wav");
  EXPECT_EQ(wav.size(), 44u + ReadBytes(out + "/track02.pcm").size());
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

int Cli(const std::string& args, std::string* out = nullptr) {
  int code = -1;
  const std::string text = Capture(Quote(VELLICOR_CLI) + " " + args + " 2>&1", &code);
  if (out) *out = text;
  return code;
}

// The command line on sets: info lists the tracks, the tracks view extracts the
// WAVE files, export writes the data track as a plain ISO (a later track's from
// its own first sector), and damage exits 1 with the reason.
TEST_F(CdSetTest, TheCommandLineReadsSets) {
  const std::string out = Set("audiofirst", "at300.iso");
  const std::string cue = Quote(out + "/disc.cue");
  std::string text;
  EXPECT_EQ(Cli("info " + cue, &text), 0) << text;
  EXPECT_NE(text.find("Track 01: AUDIO, session 1, at 0, 300 sectors (00:04:00)"), std::string::npos) << text;
  EXPECT_NE(text.find("Track 02: MODE1/2352, session 1, at 300,"), std::string::npos) << text;
  EXPECT_EQ(Cli("info --json " + cue, &text), 0);
  EXPECT_NE(text.find("\"AUDIO\""), std::string::npos) << text;

  EXPECT_EQ(Cli("x --quiet --view tracks " + cue + " " + Quote(out + "/x")), 0);
  const auto wav = ReadBytes(out + "/x/Track 01.wav");
  const auto pcm = ReadBytes(out + "/track01.pcm");
  ASSERT_EQ(wav.size(), pcm.size() + 44);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));

  EXPECT_EQ(Cli("export --quiet " + cue + " " + Quote(out + "/plain.iso"), &text), 0) << text;
  EXPECT_EQ(ReadBytes(out + "/plain.iso"), ReadBytes(*dir / "at300.iso"));

  WriteText(out + "/missing.cue", "FILE \"gone.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
  EXPECT_EQ(Cli("ls " + Quote(out + "/missing.cue"), &text), 3);
  EXPECT_NE(text.find("the cue sheet names \"gone.bin\", which is missing"), std::string::npos) << text;

  // A cut through b.bin: the volume's files there are damaged.
  const std::int64_t b = FileSector(*OpenSet(out + "/disc.cue"), u"b.bin");
  ASSERT_GT(b, 300);
  Truncate(out + "/disc.bin", (b + 3) * 2352);
  EXPECT_EQ(Cli("x --quiet " + cue + " " + Quote(out + "/y"), &text), 1) << text;
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

// NRG: the chunks' DAO track list over the file's sectors, one session and two
// (the data track in the second, as an enhanced CD keeps it, opened as a drive
// presents the disc: the last session's volume).
TEST_F(CdSetTest, NrgTrackListsOfOneAndTwoSessions) {
  MakeCdIso(src, *dir / "at11700.iso", 300 + 11400);
  const struct {
    const char* layout;
    const char* iso;
    const char* dataTrack;
    const char* audioTrack;
    const char* pcm;
    int sessions;
  } cases[] = {
      {"nrg", "d.iso", "Track 01.iso", "Track 02.wav", "track02.pcm", 1},
      {"nrgsessions", "at11700.iso", "Track 02.iso", "Track 01.wav", "track01.pcm", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string out = Set(c.layout, c.iso);
    auto image = OpenSet(out + "/disc.nrg");
    ASSERT_TRUE(image->IsOpen);
    EXPECT_EQ(image->FormatName, "Generic ISO image in NRG image");
    EXPECT_EQ(EntryBytes(*image, u"b.bin"), ReadBytes(src + "/b.bin"));
    const velCdDisc* disc = DiscOf(image->Source());
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->SessionCount(), c.sessions);
    ASSERT_TRUE(image->SelectNameView("tracks"));
    EXPECT_EQ(EntryBytes(*image, Utf8ToUtf16(c.dataTrack)), ReadBytes(*dir / c.iso));
    const auto wav = EntryBytes(*image, Utf8ToUtf16(c.audioTrack));
    const auto pcm = ReadBytes(out + "/" + c.pcm);
    ASSERT_EQ(wav.size(), pcm.size() + 44);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
  }
}

}  // namespace
}  // namespace vel::test

namespace vel::test {
namespace {

// Two sessions (REM SESSION): the last session's volume opens, and the files it
// keeps from the first session read from the first session's track.
TEST_F(CdSetTest, ALaterSessionReadsTheFilesOfAnEarlierOne) {
  const std::string out = *dir / "sessions";
  test::Run("mkdir -p " + Quote(out + "/s1") + " " + Quote(out + "/s2"));
  WriteText(out + "/s1/first.txt", "from the first session\n");
  WriteText(out + "/s2/second.txt", "from the second session\n");
  test::Run("genisoimage -quiet -J -R -o " + Quote(out + "/s1.iso") + " " + Quote(out + "/s1"));
  const std::int64_t next = std::int64_t(ReadBytes(out + "/s1.iso").size() / 2048) + 11400;
  test::Run("genisoimage -quiet -J -R -M " + Quote(out + "/s1.iso") + " -C 0," + std::to_string(next) + " -o " +
            Quote(out + "/s2.iso") + " " + Quote(out + "/s2") + " 2>/dev/null");
  test::Run("python3 " + Quote(FixturesDir() + "/make-cd-set.py") + " twosessions " +
            Quote(out + "/s1.iso," + out + "/s2.iso") + " " + Quote(out + "/set") + " " + std::to_string(next));
  auto image = OpenSet(out + "/set/disc.cue");
  ASSERT_TRUE(image->IsOpen);
  const velCdDisc* disc = DiscOf(image->Source());
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->SessionCount(), 2);
  EXPECT_EQ(disc->Tracks[1].Start, next);
  bool ok = false;
  EXPECT_EQ(EntryBytes(*image, u"second.txt", &ok), ReadBytes(out + "/s2/second.txt"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(EntryBytes(*image, u"first.txt", &ok), ReadBytes(out + "/s1/first.txt"));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace vel::test
