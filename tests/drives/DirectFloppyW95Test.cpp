/*
 * Runs the Windows 9x drive class against simulated DOS device services that keep the drive's
 * bytes in memory and can be told to fail. Open hands the shared device to the factory through a
 * drive system, then attaches a recorder for the sector events and clears the device log, so that
 * opening leaves no trace in either. Tests set faults on the device, transfer, and compare the
 * logged requests, the recorded steps, the bytes and the lock balance. Two platforms stand for two
 * ways of access: pcWin98Me uses long requests and pcWin95 single sectors.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "drives/DriveFactory.h"
#include "drives/win9x/DirectFloppy_W95.h"
#include "tests/drives/SimulatedDrives.h"

namespace vel {
namespace {

using test::PatternBytes;

// A drive behind simulated DOS device services, logging every request.
struct SimulatedDos : tqDosDevice {
  // Sectors() is worked out from this buffer, so a test that changes its size changes the size of
  // the drive.
  std::vector<std::uint8_t> bytes = PatternBytes(100);
  std::uint16_t sectorSize = 512;
  bool available = true, ready = true, substituted = false, remoteFails = false;
  bool fat32ParamsFail = false, paramsFail = false, mapFails = false, lockFails = false;
  std::string fileSystem = "FAT12   ";
  std::set<std::uint32_t> badRead, badWrite;
  std::vector<std::string> log;
  // Locks granted less locks released: zero after a transfer means that it gave back what it took.
  int locks = 0;

  std::uint32_t Sectors() const { return std::uint32_t(bytes.size() / sectorSize); }
  bool Available() const override { return available; }
  bool VolumeReady(char) override { return ready; }
  bool DriveRemoteTest(int, std::uint16_t& dx) override {
    dx = substituted ? 0x8000 : 0;
    return !remoteFails;
  }
  // Copies at most eight bytes, and fewer for a short name such as CDROM; the rest of the block
  // stays as the caller passed it.
  bool GetMediaId(int, std::array<std::uint8_t, dosblock::MediaIdSize>& block) override {
    std::memcpy(block.data() + dosblock::MediaIdFileSystem, fileSystem.data(),
                std::min<std::size_t>(8, fileSystem.size()));
    return true;
  }
  bool GetDeviceParameters(int, bool fat32Aware, std::array<std::uint8_t, dosblock::ParametersSize>& block) override {
    log.push_back(fat32Aware ? "params32" : "params");
    if (paramsFail || (fat32Aware && fat32ParamsFail)) return false;
    block[dosblock::ParamBytesPerSector] = std::uint8_t(sectorSize);
    block[dosblock::ParamBytesPerSector + 1] = std::uint8_t(sectorSize >> 8);
    const std::uint32_t n = Sectors();
    // The count goes into the 16-bit field while it fits, else into the 32-bit one, low byte
    // first; the other field stays as the caller passed it. The default 100 sectors give the bytes
    // 0x64 and 0x00.
    if (n < 65536) {
      block[dosblock::ParamTotalSectors16] = std::uint8_t(n);
      block[dosblock::ParamTotalSectors16 + 1] = std::uint8_t(n >> 8);
    } else {
      for (int i = 0; i < 4; ++i) block[dosblock::ParamTotalSectors32 + std::size_t(i)] = std::uint8_t(n >> (8 * i));
    }
    return true;
  }
  bool GetDriveMapInfo(int, bool, std::array<std::uint8_t, dosblock::DriveMapSize>& block) override {
    block[dosblock::DriveMapInt13Unit] = 0x80;
    return !mapFails;
  }
  bool LockLogicalVolume(int, int level) override {
    // Only level 3 is refused, so locks granted at other levels are counted and the caller still
    // has to release them.
    if (lockFails && level == 3) return false;
    ++locks;
    return true;
  }
  bool UnlockLogicalVolume(int) override {
    --locks;
    return true;
  }
  // Serves reads and writes alike. One bad sector, or an end beyond the drive, fails the whole
  // request, and then nothing is copied. The request is logged before the result is returned, so
  // refused tries show up in the log too.
  bool Transfer(bool write, std::uint32_t first, std::uint16_t count, std::uint8_t* buffer, bool single) {
    const auto& bad = write ? badWrite : badRead;
    bool ok = first + count <= Sectors();
    for (std::uint32_t s = first; ok && s < first + count; ++s) ok = !bad.count(s);
    log.push_back(std::string(write ? "write " : "read ") + (single ? "int " : "") + std::to_string(first) + "+" +
                  std::to_string(count));
    if (!ok) return false;
    const std::size_t at = std::size_t(first) * sectorSize, size = std::size_t(count) * sectorSize;
    if (write)
      std::memcpy(bytes.data() + at, buffer, size);
    else
      std::memcpy(buffer, bytes.data() + at, size);
    return true;
  }
  bool AbsoluteRead(int, std::uint32_t first, std::uint16_t count, std::uint8_t* buffer, bool single) override {
    return Transfer(false, first, count, buffer, single);
  }
  bool AbsoluteWrite(int, std::uint32_t first, std::uint16_t count, const std::uint8_t* buffer, bool single) override {
    return Transfer(true, first, count, const_cast<std::uint8_t*>(buffer), single);
  }
  std::vector<std::string> Transfers() const {
    std::vector<std::string> t;
    for (const auto& l : log)
      if (l.rfind("read", 0) == 0 || l.rfind("write", 0) == 0) t.push_back(l);
    return t;
  }
};

struct Step {
  bool ok;
  std::int64_t first, count;
  bool operator==(const Step&) const = default;
};

class DirectFloppyW95 : public ::testing::Test {
protected:
  std::unique_ptr<tqDirectDisk> Open(TPlatformClass platform, const std::string& letter = "a") {
    tqDriveSystem system;
    system.PlatformClass = platform;
    system.DriveType = [](const std::string&) { return TDriveType::Removable; };
    system.Dos = [this] { return dos; };
    auto disk = CreateDirectDisk(letter, false, system);
    disk->OnSectors = [this](bool, bool ok, std::int64_t first, std::int64_t n, bool&) {
      steps.push_back({ok, first, n});
    };
    dos->log.clear();
    return disk;
  }
  std::shared_ptr<SimulatedDos> dos = std::make_shared<SimulatedDos>();
  std::vector<Step> steps;
};

TEST_F(DirectFloppyW95, ABadSectorIsCorneredByShorterRequests) {
  dos->badRead = {20};
  auto disk = Open(pcWin98Me);
  ASSERT_NE(dynamic_cast<tqDirectFloppy_W95*>(disk.get()), nullptr);
  ASSERT_TRUE(disk->IsOpen);
  EXPECT_EQ(disk->Drive, "A");
  EXPECT_EQ(static_cast<tqDirectFloppy_W95&>(*disk).Int13Unit, 0x80);
  velMemoryStream image;
  EXPECT_FALSE(disk->ReadSectors(0, image, 100));
  std::vector<std::string> expected;
  // From sector 0 the request shrinks from 50 until 0+20 stops just short of the bad sector. From
  // 20 each length down to 1 still includes it, so sector 20 is given up alone. The next request
  // is back at 50 sectors, 21 to 70, and the last takes the remaining 29.
  for (int n = 50; n >= 20; --n) expected.push_back("read 0+" + std::to_string(n));
  for (int n = 50; n >= 1; --n) expected.push_back("read 20+" + std::to_string(n));
  expected.push_back("read 21+50");
  expected.push_back("read 71+29");
  EXPECT_EQ(dos->Transfers(), expected);
  EXPECT_EQ(steps, (std::vector<Step>{{true, 0, 20}, {false, 20, 1}, {true, 21, 50}, {true, 71, 29}}));
  std::vector<std::uint8_t> bytes = dos->bytes;
  std::fill_n(bytes.begin() + 20 * 512, 512, 0);
  EXPECT_EQ(image.Bytes, bytes);
  EXPECT_EQ(dos->locks, 0);  // every lock released
}

TEST_F(DirectFloppyW95, AFailedWriteIsRetriedShorterWithTheImageSteppedBack) {
  // Set before Open, which asks for the drive's size. The zeros differ from the image's pattern,
  // so the sector that could not be written stands out.
  dos->bytes.assign(30 * 512, 0);
  dos->badWrite = {7};
  auto disk = Open(pcWin98Me);
  tqMemoryInputStream image(PatternBytes(30));
  EXPECT_FALSE(disk->WriteSectors(0, image, 30));
  // Writes go in pieces of at most 10 sectors: 0 to 6 pass, 7 fails alone, and full pieces follow
  // until 2 sectors are left.
  EXPECT_EQ(steps, (std::vector<Step>{{true, 0, 7}, {false, 7, 1}, {true, 8, 10}, {true, 18, 10}, {true, 28, 2}}));
  std::vector<std::uint8_t> expected = PatternBytes(30);
  std::fill_n(expected.begin() + 7 * 512, 512, 0);  // the unwritable sector kept what it held
  EXPECT_EQ(dos->bytes, expected);
}

TEST_F(DirectFloppyW95, Class1GoesOneSectorAtATime) {
  dos->badRead = {3};
  auto disk = Open(pcWin95);
  velMemoryStream image;
  EXPECT_FALSE(disk->ReadSectors(0, image, 5));
  // With single-sector requests there is nothing to shorten: bad sector 3 is tried once, reported
  // as failed and passed over.
  EXPECT_EQ(dos->Transfers(),
            (std::vector<std::string>{"read int 0+1", "read int 1+1", "read int 2+1", "read int 3+1", "read int 4+1"}));
  EXPECT_EQ(steps.size(), 5u);
  EXPECT_FALSE(steps[3].ok);
  EXPECT_EQ(dos->log.front(), "read int 0+1");
}

TEST_F(DirectFloppyW95, BoundsAndLocks) {
  auto disk = Open(pcWin98Me);
  velMemoryStream image;
  EXPECT_FALSE(disk->ReadSectors(100, image, 1));  // beyond the last sector: no event
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(disk->ReadSectors(90, image, 50));  // clipped to the last 10
  EXPECT_EQ(steps, (std::vector<Step>{{true, 90, 10}}));
  dos->lockFails = true;
  steps.clear();
  image.Bytes.clear();
  EXPECT_FALSE(disk->ReadSectors(0, image, 60));
  // Without the lock a request is reported as failed in one piece, 50 and then 10 sectors, with no
  // shorter tries, and zeros fill its place in the image.
  EXPECT_EQ(steps, (std::vector<Step>{{false, 0, 50}, {false, 50, 10}}));
  EXPECT_EQ(image.Bytes, std::vector<std::uint8_t>(60 * 512));
  EXPECT_EQ(dos->locks, 0);
}

TEST_F(DirectFloppyW95, OpenErrors) {
  // An error number does not imply a closed drive: without parameters it stays closed (7 for class
  // 2, 9 for class 1), but without the drive map it still opens (8 and 10), as it does when not
  // ready.
  const struct {
    const char* name;
    std::function<void(SimulatedDos&)> setup;
    TPlatformClass platform;
    std::string letter;
    int error;
    bool open;
  } cases[] = {
      {"not a letter", [](SimulatedDos&) {}, pcWin98Me, "1", 3, false},
      {"remote test fails", [](SimulatedDos& d) { d.remoteFails = true; }, pcWin98Me, "A", 4, false},
      {"substituted", [](SimulatedDos& d) { d.substituted = true; }, pcWin98Me, "A", 5, false},
      {"a CD file system", [](SimulatedDos& d) { d.fileSystem = "CDROM"; }, pcWin98Me, "A", 6, false},
      {"no parameters, class 2", [](SimulatedDos& d) { d.paramsFail = true; }, pcWin98Me, "A", 7, false},
      {"no parameters, class 1", [](SimulatedDos& d) { d.paramsFail = true; }, pcWin95, "A", 9, false},
      {"no drive map, class 2", [](SimulatedDos& d) { d.mapFails = true; }, pcWin98Me, "A", 8, true},
      {"no drive map, class 1", [](SimulatedDos& d) { d.mapFails = true; }, pcWin95, "A", 10, true},
      {"not ready", [](SimulatedDos& d) { d.ready = false; }, pcWin98Me, "A", 2, true},
      {"the FAT32 request fails, the plain one serves", [](SimulatedDos& d) { d.fat32ParamsFail = true; }, pcWin98Me,
       "A", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh device keeps one case's fault out of the next. It has to be in place and set up
    // before Open, which opens the drive on whatever this member then holds.
    dos = std::make_shared<SimulatedDos>();
    c.setup(*dos);
    auto disk = Open(c.platform, c.letter);
    EXPECT_EQ(disk->ErrorDesc.Number, c.error);
    EXPECT_EQ(disk->IsOpen, c.open);
  }
}

}  // namespace
}  // namespace vel
