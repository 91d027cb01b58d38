#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "capture/CaptureEngine.h"
#include "capture/RescueCapture.h"
#include "tests/drives/SimulatedDrives.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::PatternBytes;
using test::Quote;

constexpr std::int64_t kSectors = 300;

// Stops the capture at a position, and makes sectors readable when a pass begins.
struct Listener : tqTransferListener {
  tqCaptureEngine* engine = nullptr;
  std::shared_ptr<tqSimulatedMedium> medium;
  std::int64_t stopAt = -1;
  std::map<int, std::set<std::int64_t>> healOnPass;  // pass -> sectors readable from then on
  std::vector<std::pair<int, std::int64_t>> passes;  // every PassChanged
  std::vector<std::string> log;
  std::size_t firstRequest = 0;  // the requests before this one were the drive's probe
  std::int64_t position = 0;

  void TransferStarted(const tqDirectDisk&, bool) override { firstRequest = medium->Requests.size(); }
  void ProgressChanged(std::int64_t p, std::int64_t) override { position = p; }
  void PassChanged(int pass, std::int64_t bad) override {
    if (passes.empty() || passes.back().first != pass)
      for (std::int64_t s : healOnPass[pass]) medium->UnreadableSectors.erase(s);
    passes.emplace_back(pass, bad);
  }
  void LogLineAdded(const std::string& line) override { log.push_back(line); }
  void ProcessMessages() override {
    if (position == stopAt) {
      stopAt = -1;
      engine->Cancel();
    }
  }
};

class RescueCapture : public ::testing::Test {
protected:
  RescueCapture() {
    drive = &drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(kSectors));
    listener.medium = drive->Medium;
  }

  // One capture run into the image with the map; false when it was stopped.
  bool Capture(int retries, std::function<void(tqRescueCapture&)> before = {}) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    tqRescueCapture rescue(fd, map, retries);
    std::string error;
    EXPECT_TRUE(rescue.Load(error)) << error;
    EXPECT_TRUE(rescue.Fits(kSectors * 512, error)) << error;
    if (before) before(rescue);
    tqCaptureEngine engine(listener, [this](const std::string& d, bool ask) { return drives.Create(d, ask); });
    listener.engine = &engine;
    rescue.Attach(engine, listener);
    const bool ok = engine.CaptureDrive("/dev/sdb", rescue.Image(), false);
    ::close(fd);
    bad = engine.BadSectors;
    aborted = engine.Aborted;
    EXPECT_TRUE(rescue.SaveError.empty()) << rescue.SaveError;
    return ok;
  }
  std::string MapText() const {
    tqRescueMap loaded;
    std::string error;
    EXPECT_TRUE(loaded.Load(map, error)) << error;
    std::string out;
    for (const auto& b : loaded.Blocks())
      out += std::to_string(b.Pos / 512) + "+" + std::to_string(b.Size / 512) + char(b.Status) + " ";
    return out;
  }
  std::vector<std::uint8_t> Expected(const std::set<std::int64_t>& zeroed) const {
    auto bytes = PatternBytes(kSectors);
    for (std::int64_t s : zeroed) std::fill_n(bytes.begin() + s * 512, 512, 0);
    return bytes;
  }

  test::TempDir dir;
  test::SimulatedDrives drives;
  test::SimulatedDrive* drive = nullptr;
  Listener listener;
  std::string image = dir / "disk.img";
  std::string map = dir / "disk.img.map";
  std::vector<std::int64_t> bad;
  bool aborted = false;
};

// The map holds exactly the unreadable sectors as bad, everything else finished,
// ddrescuelog reads it the same way, and the image has zeros only there.
TEST_F(RescueCapture, TheMapHoldsExactlyTheBadSectors) {
  drive->Medium->UnreadableSectors = {0, 57, 150, 151, 299};
  EXPECT_TRUE(Capture(0));
  EXPECT_EQ(MapText(), "0+1- 1+56+ 57+1- 58+92+ 150+2- 152+147+ 299+1- ");
  EXPECT_EQ(bad, (std::vector<std::int64_t>{0, 57, 150, 151, 299}));
  EXPECT_EQ(test::ReadBytes(image), Expected(drive->Medium->UnreadableSectors));
  EXPECT_EQ(listener.passes.back(), std::make_pair(1, std::int64_t(5)));

  if (std::system("command -v ddrescuelog >/dev/null 2>&1") != 0) GTEST_SKIP() << "ddrescuelog (gddrescue) missing";
  EXPECT_EQ(test::TrimEnd(test::Capture("ddrescuelog -b 512 -l- " + Quote(map))), "0\n57\n150\n151\n299");
  const std::string summary = test::Capture("ddrescuelog -t " + Quote(map));
  for (const auto& [label, bytes] : {std::pair{"bad-sector:", 5 * 512}, {"rescued:", 295 * 512}, {"non-tried:", 0}}) {
    const auto at = summary.find(label);
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_EQ(std::stoll(summary.substr(at + std::strlen(label))), bytes) << label;
  }
}

// Stopped half-way, then resumed: the image equals one never stopped, and the
// resumed run reads no sector the first run finished. Requests of 10 sectors:
// a failed one is trimmed down to its bad sector after the copy.
TEST_F(RescueCapture, AStoppedCaptureResumesWhereItWas) {
  drive->Medium->UnreadableSectors = {20, 230};
  const auto smallRequests = [](tqRescueCapture& rescue) { rescue.RequestBytes = 10 * 512; };
  EXPECT_TRUE(Capture(0, smallRequests));  // never stopped, for comparison
  const auto unstopped = test::ReadBytes(image);
  EXPECT_EQ(unstopped, Expected({20, 230}));

  image = dir / "stopped.img";
  map = dir / "stopped.img.map";
  listener.stopAt = 140;
  EXPECT_FALSE(Capture(0, smallRequests));
  ASSERT_TRUE(aborted);
  EXPECT_EQ(MapText(), "0+20+ 20+10* 30+110+ 140+160? ");

  const std::size_t resumedFrom = drive->Medium->Requests.size();
  EXPECT_TRUE(Capture(0, smallRequests));  // resumed: only the sectors not finished
  EXPECT_FALSE(aborted);
  const auto& requests = drive->Medium->Requests;
  for (std::size_t i = std::max(resumedFrom, listener.firstRequest); i < requests.size(); ++i) {
    const std::int64_t first = requests[i].FirstSector, end = first + requests[i].SectorCount;
    EXPECT_TRUE((first >= 20 && end <= 30) || first >= 140) << "a finished sector was read again: " << first;
    EXPECT_LE(end, kSectors);
  }
  EXPECT_EQ(MapText(), "0+20+ 20+1- 21+209+ 230+1- 231+69+ ");
  EXPECT_EQ(test::ReadBytes(image), unstopped);
  EXPECT_EQ(bad, (std::vector<std::int64_t>{20, 230}));  // the earlier run's bad sector is still reported
}

// The phases: a failed request is not read sector by sector at once; its edges
// are trimmed, then what lies between is scraped, each phase with its status
// in the map's status line and its own progress.
TEST_F(RescueCapture, FailedRequestsAreTrimmedThenScraped) {
  drive->Medium->UnreadableSectors = {45, 52, 58};
  std::vector<std::string> phases;
  struct PhaseListener : Listener {
    std::vector<std::string>* seen = nullptr;
    void PhaseChanged(const std::string& phase) override { seen->push_back(phase); }
  } phaseListener;
  phaseListener.medium = drive->Medium;
  phaseListener.seen = &phases;
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  tqRescueCapture rescue(fd, map, 0);
  std::string error;
  ASSERT_TRUE(rescue.Load(error) && rescue.Fits(kSectors * 512, error)) << error;
  rescue.RequestBytes = 20 * 512;
  tqCaptureEngine engine(phaseListener, [this](const std::string& d, bool ask) { return drives.Create(d, ask); });
  phaseListener.engine = &engine;
  rescue.Attach(engine, phaseListener);
  engine.CaptureDrive("/dev/sdb", rescue.Image(), false);
  ::close(fd);
  EXPECT_EQ(phases, (std::vector<std::string>{"Copying", "Trimming", "Scraping"}));
  EXPECT_EQ(MapText(), "0+45+ 45+1- 46+6+ 52+1- 53+5+ 58+1- 59+241+ ");
  EXPECT_EQ(test::ReadBytes(image), Expected({45, 52, 58}));
  EXPECT_EQ(rescue.Map.CurrentStatus, '+');  // finished, bad sectors and all
  // The copy's requests of 20, then the trim of 40-59 from both ends (40..45,
  // 59..58), then the scrape of 46-57 one by one: no sector read twice.
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;
  for (std::size_t i = phaseListener.firstRequest; i < drive->Medium->Requests.size(); ++i)
    reads.emplace_back(drive->Medium->Requests[i].FirstSector, drive->Medium->Requests[i].SectorCount);
  std::sort(reads.begin(), reads.end());
  EXPECT_EQ(std::adjacent_find(reads.begin(), reads.end()), reads.end());
  EXPECT_EQ(reads.size(), 15u + 6 + 2 + 12);
}

// Retries read the bad sectors again, backwards on even passes, and recover
// those that fail only at first; the rest stay bad.
TEST_F(RescueCapture, RetriesRecoverSectorsThatFailOnlyAtFirst) {
  drive->Medium->UnreadableSectors = {10, 20, 30};
  listener.healOnPass = {{2, {30}}, {3, {10}}};
  EXPECT_TRUE(Capture(3));
  EXPECT_EQ(MapText(), "0+20+ 20+1- 21+279+ ");
  EXPECT_EQ(test::ReadBytes(image), Expected({20}));
  EXPECT_EQ(bad, std::vector<std::int64_t>{20});

  // The first pass trimmed 10 (from the start) and 30 (from the end) and scraped
  // 20; pass 2 went 30, 20, 10 (30 read), pass 3 went 10, 20 (10 read), pass 4
  // read 20 alone.
  std::vector<std::int64_t> retried;
  for (const auto& r : drive->Medium->Requests)
    if (r.SectorCount == 1 && r.FirstSector >= 10 && r.FirstSector <= 30 && r.FirstSector % 10 == 0)
      retried.push_back(r.FirstSector);
  EXPECT_EQ(retried, (std::vector<std::int64_t>{10, 30, 20, 30, 20, 10, 10, 20, 20}));
  EXPECT_EQ(listener.passes.back(), std::make_pair(4, std::int64_t(1)));
  EXPECT_NE(std::find(listener.log.begin(), listener.log.end(), "Sector 30 - read on pass 2."), listener.log.end());

  // A later run without retries reads nothing: the map has no untried sector.
  const std::size_t before = drive->Medium->Requests.size();
  EXPECT_TRUE(Capture(0));
  EXPECT_EQ(drive->Medium->Requests.size(), before + 1);  // the drive's probe of sector 0
}

// A map from another tool may cut a sector: the bytes it holds as finished are
// never written again, even when the sector is read anew.
TEST_F(RescueCapture, FinishedBytesAreNeverRewritten) {
  test::WriteBytes(image, std::vector<std::uint8_t>(700, 0xAB));
  test::WriteText(
      map, "0 ?\n0 0x2BC +\n0x2BC 0x" + [] {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(kSectors * 512 - 700));
        return std::string(hex);
      }() + " ?\n");
  EXPECT_TRUE(Capture(0));
  auto expected = PatternBytes(kSectors);
  std::fill_n(expected.begin(), 700, 0xAB);
  EXPECT_EQ(test::ReadBytes(image), expected);
  EXPECT_EQ(MapText(), "0+300+ ");

  // A map of a drive of another size is refused before anything is read.
  test::WriteText(map, "0 ?\n0 0x400 +\n");
  const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  tqRescueCapture other(fd, map, 0);
  std::string error;
  ASSERT_TRUE(other.Load(error)) << error;
  EXPECT_FALSE(other.Fits(kSectors * 512, error));
  EXPECT_NE(error.find("is of a drive of 1024 bytes"), std::string::npos) << error;
  ::close(fd);
}

}  // namespace
}  // namespace vel
