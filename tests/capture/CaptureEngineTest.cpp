#include <gtest/gtest.h>

#include <algorithm>

#include "capture/CaptureEngine.h"
#include "tests/drives/SimulatedDrives.h"

namespace vel {
namespace {

using test::PatternBytes;

constexpr double kSecond = 1.0 / 86400.0;

// Records what a front end is shown; can stop the transfer at a given sector.
struct Listener : tqTransferListener {
  double now = 1000;  // the engine's clock, in days
  // Added to the clock at each progress event, so time passes with the transfer and not with the
  // speed of the machine. At 0 the clock stands still.
  double stepPerEvent = 0;
  std::int64_t cancelAtPosition = -1;
  bool confirm = true;
  int retries = 0;
  tqCaptureEngine* engine = nullptr;
  std::int64_t position = 0;
  std::vector<std::string> log, labels, outcomes, imageErrors, notReady, shownErrors, stages;
  int questions = 0;

  void ProgressChanged(std::int64_t p, std::int64_t) override {
    position = p;
    now += stepPerEvent;
  }
  void LabelsChanged(const std::string& completed, const std::string& speed, const std::string& size) override {
    labels.push_back(completed + " | " + speed + " | " + size);
  }
  void LogLineAdded(const std::string& line) override { log.push_back(line); }
  // The position must match exactly, so a test has to name one that the engine reports. The mark
  // is cleared before Cancel, so that a declined cancel is not asked for again at the same
  // position.
  void ProcessMessages() override {
    if (position == cancelAtPosition) {
      cancelAtPosition = -1;
      engine->Cancel();
    }
  }
  // Grants as many retries as the counter holds: with 1 the first question is answered yes and the
  // second no.
  bool RetryNotReady(const std::string& caption, const std::string& text) override {
    notReady.push_back(caption + ": " + text);
    return retries-- > 0;
  }
  void ShowDriveError(const TErrorDesc& d) override { shownErrors.push_back(d.Text); }
  void ShowImageError(const std::string& text) override { imageErrors.push_back(text); }
  bool ConfirmCancel(const std::string&, const std::string& question) override {
    EXPECT_EQ(question, "Are you sure you want to cancel this operation?");
    ++questions;
    now += 100 * kSecond;  // the user takes their time answering
    return confirm;
  }
  void ShowOutcome(const std::string& text) override { outcomes.push_back(text); }
  void StageChanged(const std::string& caption) override { stages.push_back(caption); }
};

// Takes the image until limit bytes, then fails.
struct FailingStream : velOutputStream {
  std::size_t limit;
  std::size_t taken = 0;
  explicit FailingStream(std::size_t l) : limit(l) {}
  // A write that would pass the limit is refused whole, so taken counts complete writes alone.
  bool Write(const void*, std::size_t size) override {
    if (taken + size > limit) return false;
    taken += size;
    return true;
  }
};

class CaptureEngine : public ::testing::Test {
protected:
  CaptureEngine()
      : engine(
            listener, [this](const std::string& d, bool ask) { return drives.Create(d, ask); },
            [this] { return listener.now; }) {
    listener.engine = &engine;
    // Requests of one sector: the steps, stops and labels below are the engine's
    // at every step, whatever a step's size.
    engine.CaptureRequestBytes = 512;
  }
  test::SimulatedDrives drives;
  Listener listener;
  tqCaptureEngine engine;
};

TEST_F(CaptureEngine, ACleanCaptureIsByteIdentical) {
  auto& drive = drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(5000));
  engine.CaptureRequestBytes = 1 << 20;  // as the programs read: 2048 sectors a request
  velMemoryStream image;
  EXPECT_TRUE(engine.CaptureDrive("/dev/sdb", image, true));
  EXPECT_EQ(image.Bytes, PatternBytes(5000));
  std::vector<std::int64_t> sizes;
  for (const auto& r : drive.Medium->Requests) sizes.push_back(r.SectorCount);
  std::sort(sizes.begin(), sizes.end());                              // served by several threads, in any order
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{1, 904, 2048, 2048}));  // the probe of sector 0, then the capture
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Capturing completed successfully."}));
  EXPECT_TRUE(listener.log.empty());
  EXPECT_EQ(engine.TotalBytes, 5000 * 512);
  EXPECT_TRUE(engine.CloseAllowed);
}

// Bad sectors do not make the capture fail: it returns true, and zeros take their place so that
// the sectors after them keep their offsets in the image.
TEST_F(CaptureEngine, ThreeUnreadableSectorsAreLoggedAndZeroed) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  d.Medium->UnreadableSectors = {3, 150, 151};
  velMemoryStream image;
  EXPECT_TRUE(engine.CaptureDrive("/dev/sdb", image, true));
  EXPECT_EQ(listener.log,
            (std::vector<std::string>{"Sector 3 - error.", "Sector 150 - error.", "Sector 151 - error."}));
  EXPECT_EQ(engine.BadSectors, (std::vector<std::int64_t>{3, 150, 151}));
  std::vector<std::uint8_t> expected = PatternBytes(250);
  for (std::int64_t s : {3, 150, 151}) std::fill_n(expected.begin() + s * 512, 512, 0);
  EXPECT_EQ(image.Bytes, expected);
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Capturing complete.\r\n3 errors encountered."}));
}

TEST_F(CaptureEngine, AConfirmedCancelStopsTheCapture) {
  drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  listener.cancelAtPosition = 40;
  // One event per sector at a hundredth of a second each: 40 sectors make the 0.40 s expected
  // below, without the 100 s that the question adds to the clock.
  listener.stepPerEvent = 0.01 * kSecond;
  velMemoryStream image;
  EXPECT_FALSE(engine.CaptureDrive("/dev/sdb", image, true));
  EXPECT_EQ(image.Bytes.size(), 40u * 512);
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Capturing  was aborted by user."}));
  EXPECT_EQ(listener.questions, 1);
  EXPECT_FALSE(engine.CloseAllowed);
  // The time the question stood open is not counted.
  EXPECT_NEAR(engine.Watch.Elapsed() / kSecond, 0.40, 0.001);
}

TEST_F(CaptureEngine, ADeclinedCancelGoesOnAndResumesTheWatch) {
  drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  listener.cancelAtPosition = 40;
  listener.confirm = false;
  velMemoryStream image;
  EXPECT_TRUE(engine.CaptureDrive("/dev/sdb", image, false));
  EXPECT_EQ(image.Bytes.size(), 250u * 512);
  EXPECT_TRUE(listener.outcomes.empty());  // ShowResult false
  // Read after the capture has ended: the watch paused for the question has been started again,
  // and the end of the capture does not stop it.
  EXPECT_EQ(engine.Watch.State, TStopWatch::Running);
}

TEST_F(CaptureEngine, AFailingImageFileStopsTheCapture) {
  drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  // Room for ten sectors. The refused write is not counted, so Position stays at 10. Unlike a bad
  // drive sector, an image that cannot be written ends the capture with false and an error of its
  // own, without an outcome text.
  FailingStream image(10 * 512);
  EXPECT_FALSE(engine.CaptureDrive("/dev/sdb", image, true));
  EXPECT_EQ(listener.imageErrors, (std::vector<std::string>{"Cannot write disk image to the destination file"}));
  EXPECT_TRUE(listener.outcomes.empty());
  EXPECT_TRUE(engine.ImageFailed);
  EXPECT_EQ(engine.Position, 10);
}

// The 50 sectors after the image must be zero and not the old 0xEE. They count in Position too,
// which ends at the drive's 300 sectors and not at the image's 250.
TEST_F(CaptureEngine, WritingToALargerDriveZeroFillsAfterTheImage) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, std::vector<std::uint8_t>(300 * 512, 0xEE));
  tqMemoryInputStream image(PatternBytes(250));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
  std::vector<std::uint8_t> expected = PatternBytes(250);
  expected.resize(300 * 512, 0);
  EXPECT_EQ(d.Medium->Bytes, expected);
  EXPECT_EQ(engine.Position, 300);
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing completed successfully.\r\n"
                                                         "Verified: the drive reads back the same as the image."}));
}

// As with a capture, bad sectors are logged and the call still returns true. The outcome then has
// no line about verification.
TEST_F(CaptureEngine, UnwritableSectorsAreCountedWithACapitalE) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, std::vector<std::uint8_t>(250 * 512));
  d.Medium->UnwritableSectors = {7, 199};
  tqMemoryInputStream image(PatternBytes(250));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"Sector 7 - error.", "Sector 199 - error."}));
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing complete.\r\n2 Errors encountered."}));
}

// A drive that refuses long requests but takes every sector alone was reported
// as "The drive reported an error while completing the write.".
TEST_F(CaptureEngine, RetriedRequestsThatSucceedAreNoErrors) {
  // Without the read-back the outcome is the bare success text, which leaves the write's own error
  // counting as the thing under test.
  engine.WriteOptions.Verify = false;
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, std::vector<std::uint8_t>(250 * 512));
  d.Medium->LongestWrite = 1;
  tqMemoryInputStream image(PatternBytes(250));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
  EXPECT_EQ(d.Medium->Bytes, PatternBytes(250));
  EXPECT_TRUE(listener.log.empty());
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing completed successfully."}));

  // LongestWrite is still 1, so requests keep being split. The log was empty until here, so its
  // single line belongs to this second write.
  d.Medium->UnwritableSectors = {120};  // one sector stays unwritten: one error, named
  tqMemoryInputStream again(PatternBytes(250));
  engine.WriteDrive("/dev/sdb", again);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"Sector 120 - error."}));
  EXPECT_EQ(listener.outcomes.back(), "Writing complete.\r\n1 Errors encountered.");
}

TEST_F(CaptureEngine, LabelsChangeAtMostOnceASecond) {
  drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(1000));
  listener.stepPerEvent = 0.01 * kSecond;  // 10 s over the whole capture
  velMemoryStream image;
  ASSERT_TRUE(engine.CaptureDrive("/dev/sdb", image, false));
  // Updates come 1.01 s apart, so about nine fit into the 10 s; the bounds leave one either way.
  // In the first one, 101 sectors are 51,712 bytes or 50.5 KB, which over 1.01 s gives 50 KB/sec,
  // and the 899 sectors left need 8.99 s, shown as 9.
  ASSERT_GE(listener.labels.size(), 8u);
  ASSERT_LE(listener.labels.size(), 10u);
  // After 1.01 s, 101 of 1000 sectors: 10%, 8.99 s left, 51,200 bytes a second.
  EXPECT_EQ(listener.labels[0],
            "10% completed, 9 seconds remaining | Average transfer speed: 50 KB/sec | "
            "Processed 50.5 KB of 500 KB");

  // A capture shorter than a second never updates them.
  listener.labels.clear();
  listener.stepPerEvent = 0;
  ASSERT_TRUE(engine.CaptureDrive("/dev/sdb", image, false));
  EXPECT_TRUE(listener.labels.empty());
}

// A drive unplugged mid-way once took a retry and a log line for every sector
// left (a hang on a large stick): the rest is one failed step, for both directions.
TEST_F(CaptureEngine, ADriveUnpluggedMidwayEndsWithOneFailedStep) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Removable, PatternBytes(100000));
  d.Medium->GoneAtSector = 1234;
  engine.CaptureRequestBytes = 100 * 512;
  velMemoryStream image;
  EXPECT_TRUE(engine.CaptureDrive("/dev/sdb", image, true));
  // The pull falls on the request that reached sector 1234, or on one beside it
  // in flight that the drive no longer served: everything before is kept.
  ASSERT_EQ(engine.BadSectors.size(), 1u);
  const std::int64_t gone = engine.BadSectors[0];
  EXPECT_TRUE(gone % 100 == 0 && gone <= 1200 && gone >= 1200 - 4 * 100) << gone;
  EXPECT_EQ(listener.log, (std::vector<std::string>{"Sector " + std::to_string(gone) + " - error."}));
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Capturing complete.\r\n1 errors encountered."}));
  EXPECT_EQ(engine.Position, 100000);
  EXPECT_EQ(image.Bytes.size(), std::size_t(gone) * 512);
  // The probe, 12 good requests, the failed one and those in flight beside it, nothing after.
  EXPECT_LE(d.Medium->Requests.size(), 18u);

  // A write goes in 4 MiB requests after the zeroed first MiB: the failed one is named.
  d.Medium->Gone = false;
  d.Medium->GoneAtSector = 70000;
  d.Medium->Requests.clear();
  listener.log.clear();
  tqMemoryInputStream source(PatternBytes(100000));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", source));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"Sector 67584 - error."}));
  EXPECT_EQ(listener.outcomes.back(), "Writing complete.\r\n1 Errors encountered.");
  EXPECT_LE(d.Medium->Requests.size(), 11u);
  EXPECT_TRUE(listener.stages.empty());  // a drive that is gone is not read back
}

TEST_F(CaptureEngine, NotReadyOffersRetryWithANewDriveObject) {
  drives["/dev/sr0"].Type = TDriveType::CdRom;
  drives["/dev/sr0"].OpenError = ENOMEDIUM;
  listener.retries = 1;
  velMemoryStream image;
  EXPECT_FALSE(engine.CaptureDrive("/dev/sr0", image, true));
  EXPECT_EQ(listener.notReady, (std::vector<std::string>(2, "Capturing error: Drive /dev/sr0 is not ready.")));

  tqMemoryInputStream source(PatternBytes(1));
  EXPECT_FALSE(engine.WriteDrive("/dev/nothing", source));
  EXPECT_EQ(
      listener.shownErrors,
      (std::vector<std::string>{"An unknown error has occurred during requesting parameters of drive /dev/nothing:"}));
}

// ---- The write's stages -------------------------------------------------------

constexpr std::int64_t kHeadSectors = kWriteHeadBytes / 512;

// Picks the writes out of the medium's requests in the order they were served, as first sector and
// count, so reads do not disturb the comparison.
std::vector<std::pair<std::int64_t, std::int64_t>> WritesServed(const tqSimulatedMedium& medium) {
  std::vector<std::pair<std::int64_t, std::int64_t>> writes;
  for (const auto& r : medium.Requests)
    if (r.Write) writes.emplace_back(r.FirstSector, r.SectorCount);
  return writes;
}

TEST_F(CaptureEngine, TheFirstMiBIsZeroedFirstAndWrittenLast) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Removable, std::vector<std::uint8_t>(5000 * 512, 0xEE));
  engine.WriteOptions.Verify = false;
  tqMemoryInputStream image(PatternBytes(5000));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
  EXPECT_EQ(d.Medium->Bytes, PatternBytes(5000));
  // The order is the point: zeros over the first 2048 sectors, then the other 2952 in one request,
  // then the real first 2048. The final bytes alone would not show it.
  EXPECT_EQ(WritesServed(*d.Medium), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                         {0, kHeadSectors}, {kHeadSectors, 5000 - kHeadSectors}, {0, kHeadSectors}}));
  EXPECT_EQ(engine.Position, 5000);
  EXPECT_TRUE(listener.stages.empty());
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing completed successfully."}));
}

// A card cut off mid-write must not look like a good one to a machine booting from it.
TEST_F(CaptureEngine, AWriteStoppedHalfWayLeavesTheFirstMiBZero) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Removable, std::vector<std::uint8_t>(20000 * 512, 0xEE));
  // Position does not count the zeroing: at 8192 the medium holds 2048 zeroed sectors and 8192
  // written ones, so sector 10240 is the first that still has its old 0xEE.
  listener.cancelAtPosition = 8192;  // after the first 4 MiB request
  tqMemoryInputStream image(PatternBytes(20000));
  EXPECT_FALSE(engine.WriteDrive("/dev/sdb", image));
  const auto& bytes = d.Medium->Bytes;
  const auto pattern = PatternBytes(20000);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + kHeadSectors * 512, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(bytes.begin() + kHeadSectors * 512, bytes.begin() + (kHeadSectors + 8192) * 512,
                         pattern.begin() + kHeadSectors * 512));
  EXPECT_EQ(bytes[(kHeadSectors + 8192) * 512], 0xEE);
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing  was aborted by user."}));
  EXPECT_TRUE(listener.stages.empty());
}

// The read-back compares every sector, the zeros after a shorter image included,
// and names what differs or cannot be read.
TEST_F(CaptureEngine, TheReadBackNamesEverySectorThatDiffers) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Removable, std::vector<std::uint8_t>(12000 * 512, 0xEE));
  // Runs between the writing and the read-back, so the changes look like faults of the drive.
  // Sectors 9 and 4000 lie in the image, 9 also in the first MiB written last, and 10000 to 10002
  // in the zeros after the image's 5000 sectors.
  engine.WriteOptions.BeforeVerify = [&] {
    for (std::int64_t s : {9, 4000, 10000, 10001, 10002}) d.Medium->Bytes[std::size_t(s) * 512 + 17] ^= 0x40;
    d.Medium->UnreadableSectors = {11111};
  };
  tqMemoryInputStream image(PatternBytes(5000));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
  EXPECT_EQ(listener.stages, (std::vector<std::string>{"Verifying..."}));
  EXPECT_EQ(listener.log, (std::vector<std::string>{
                              "Sector 9 - differs from the image.", "Sector 4000 - differs from the image.",
                              "Sectors 10000-10002 - differ from the image.", "Sector 11111 - cannot be read back."}));
  // Errors are counted by log line, not by sector: the run of three counts once. The unreadable
  // sector is the fourth error but is not among the mismatches.
  EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing complete.\r\n4 Errors encountered."}));
  EXPECT_EQ(engine.WriteResult.Mismatches, (std::vector<tqSectorRun>{{9, 1}, {4000, 1}, {10000, 3}}));
  EXPECT_EQ(engine.Position, 12000);  // the whole drive was read back
  EXPECT_FALSE(engine.WriteResult.Verified);
}

// An image stream that fails once its bytes are used up (a damaged compressed file).
struct FailingImage : tqMemoryInputStream {
  using tqMemoryInputStream::tqMemoryInputStream;
  bool failed = false;
  // A short read marks the stream as failed for good, which a reader learns by asking ImageError
  // and not from the byte count, since a sound image ends with a short read too.
  std::size_t Read(void* data, std::size_t size) override {
    const std::size_t n = tqMemoryInputStream::Read(data, size);
    failed = failed || n < size;
    return n;
  }
};

// The check of a compressed file's end failed after its last sector had gone to
// a drive of just its size, and the write was reported as a success.
TEST_F(CaptureEngine, AFailingImageStopsTheWriteWithTheFirstMiBZero) {
  // With 2500 sectors the image ends before the drive does. With 3000 it supplies every sector
  // asked for, and the failure shows just when the engine reads on past the drive's last sector,
  // before the first MiB is written.
  for (std::int64_t sectors : {2500, 3000}) {
    SCOPED_TRACE(sectors);
    auto& d = drives.Add("/dev/sdb", TDriveType::Removable, std::vector<std::uint8_t>(3000 * 512, 0xEE));
    FailingImage image(PatternBytes(sectors));
    // Holds a reference to this round's image, so it has to be set anew for each one.
    engine.WriteOptions.ImageError = [&image] { return image.failed ? "disk.img.xz: damaged" : ""; };
    listener.log.clear();
    listener.outcomes.clear();
    EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"disk.img.xz: damaged"}));
    EXPECT_EQ(listener.outcomes, (std::vector<std::string>{"Writing complete.\r\n1 Errors encountered."}));
    EXPECT_TRUE(engine.WriteResult.ImageFailed);
    EXPECT_TRUE(std::all_of(d.Medium->Bytes.begin(), d.Medium->Bytes.begin() + kHeadSectors * 512,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(listener.stages.empty());
  }
}

// An image whose size was not known before (gzip): what is left after the
// drive's end makes the write an error unless cutting it was agreed.
TEST_F(CaptureEngine, AnImageLongerThanTheDriveIsAnErrorUnlessAgreed) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Removable, std::vector<std::uint8_t>(3000 * 512, 0xEE));
  // One sector too many is enough. The call still returns true, so a caller has to look at the log
  // or the outcome to learn that the end is missing.
  tqMemoryInputStream image(PatternBytes(3001));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", image));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"The image is larger than the drive: its end was not written."}));
  EXPECT_EQ(d.Medium->Bytes[0], 0);  // the first MiB stays zero
  EXPECT_TRUE(listener.stages.empty());

  engine.WriteOptions.TruncateAgreed = true;
  tqMemoryInputStream again(PatternBytes(3001));
  EXPECT_TRUE(engine.WriteDrive("/dev/sdb", again));
  // The engine's own lines start afresh with each write, while listener.log would still hold the
  // line of the first one.
  EXPECT_TRUE(engine.LogLines.empty());
  EXPECT_TRUE(engine.WriteResult.Verified);
  EXPECT_EQ(d.Medium->Bytes, PatternBytes(3000));
}

// Elapsed time is the sum of the running spans: 11 to 13 gives 2, and 20 to 21 adds 1. A second
// Pause at 20 must not stretch the first span, and a second Start must not lose what was counted.
TEST(StopWatch, PausedTimeIsNotCounted) {
  double now = 10;
  TStopWatch watch([&] { return now; });
  EXPECT_EQ(watch.State, TStopWatch::Reset_);
  now = 11;
  EXPECT_EQ(watch.Elapsed(), 0);
  watch.Start();
  now = 13;
  EXPECT_EQ(watch.Elapsed(), 2);
  watch.Pause();
  now = 20;
  watch.Pause();
  EXPECT_EQ(watch.Elapsed(), 2);
  watch.Start();
  watch.Start();
  now = 21;
  EXPECT_EQ(watch.Elapsed(), 3);
  watch.Reset();
  EXPECT_EQ(watch.Elapsed(), 0);
}

}  // namespace
}  // namespace vel
