/*
 * Runs the disk access class over simulated drives whose media live in memory and log the requests
 * they get. A transfer test adds a drive under a device name, opens it with Create, attaches an
 * event log and starts the transfer, then compares the requests, the events and the bytes left in
 * the stream or on the medium. Opening already reads sector 0 to probe the media, so tests that
 * count requests clear the medium's log between Create and the transfer. The last tests check the
 * error texts and the class the factory picks.
 */
#include <gtest/gtest.h>

#include "drives/DirectFloppy_NT.h"
#include "tests/drives/SimulatedDrives.h"

namespace vel {
namespace {

using test::PatternBytes;

// Handler fills this by position, so the fields keep the order of the callback's arguments; both
// flags are bool, and swapping them would still compile.
struct Event {
  bool streamFailed, ok;
  std::int64_t first, count;
};

// Records every OnSectors event; stops the transfer after stopAfter events.
struct EventLog {
  std::vector<Event> events;
  std::size_t stopAfter = SIZE_MAX;
  // The callback holds a pointer to this log, so the log must stay where it is while a transfer
  // runs. The event that reaches the limit is recorded before continuing is refused: stopAfter =
  // 11 leaves 11 events, not 10.
  TSectorsEvent Handler() {
    return [this](bool f, bool ok, std::int64_t first, std::int64_t n, bool& cont) {
      events.push_back({f, ok, first, n});
      if (events.size() >= stopAfter) cont = false;
    };
  }
};

std::vector<std::int64_t> RequestSizes(const tqSimulatedMedium& m, bool write) {
  std::vector<std::int64_t> sizes;
  for (const auto& r : m.Requests)
    if (r.Write == write) sizes.push_back(r.SectorCount);
  return sizes;
}

class DirectFloppyNT : public ::testing::Test {
protected:
  test::SimulatedDrives drives;
};

// Reading reports sector by sector although the medium is asked for up to 100 sectors at once;
// writing, in the next test, reports a whole request in one event.
TEST_F(DirectFloppyNT, Reads250SectorsInRequestsOf100With250Events) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  auto disk = drives.Create("/dev/sdb");
  ASSERT_TRUE(disk->IsOpen);
  ASSERT_FALSE(disk->NotReady);
  EXPECT_EQ(disk->SectorCount, 250);
  d.Medium->Requests.clear();  // the probe's read of sector 0
  EventLog log;
  disk->OnSectors = log.Handler();
  velMemoryStream image;
  EXPECT_TRUE(disk->ReadSectors(0, image, 250));
  EXPECT_EQ(RequestSizes(*d.Medium, false), (std::vector<std::int64_t>{100, 100, 50}));
  ASSERT_EQ(log.events.size(), 250u);
  for (std::size_t i = 0; i < log.events.size(); ++i) {
    EXPECT_EQ(log.events[i].first, std::int64_t(i));
    EXPECT_EQ(log.events[i].count, 1);
    EXPECT_TRUE(log.events[i].ok);
  }
  EXPECT_EQ(image.Bytes, d.Medium->Bytes);
}

TEST_F(DirectFloppyNT, Writes250SectorsInRequestsOf100WithThreeEvents) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, std::vector<std::uint8_t>(250 * 512, 0xEE));
  auto disk = drives.Create("/dev/sdb");
  d.Medium->Requests.clear();
  EventLog log;
  disk->OnSectors = log.Handler();
  tqMemoryInputStream image(PatternBytes(250));
  EXPECT_TRUE(disk->WriteSectors(0, image, 250));
  EXPECT_EQ(RequestSizes(*d.Medium, true), (std::vector<std::int64_t>{100, 100, 50}));
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].count, 100);
  EXPECT_EQ(log.events[1].first, 100);
  EXPECT_EQ(log.events[2].count, 50);
  EXPECT_EQ(d.Medium->Bytes, PatternBytes(250));
}

TEST_F(DirectFloppyNT, UnreadableSectorsAreRetriedAloneAndStoredAsZeros) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  // One bad sector falls in each request: 5 in 0 to 99, 120 in 100 to 199 and 249 in 200 to 249.
  d.Medium->UnreadableSectors = {5, 120, 249};
  auto disk = drives.Create("/dev/sdb");
  d.Medium->Requests.clear();
  EventLog log;
  disk->OnSectors = log.Handler();
  velMemoryStream image;
  // A bad sector makes the result false but does not end the read: all 250 sectors are still
  // reported.
  EXPECT_FALSE(disk->ReadSectors(0, image, 250));
  ASSERT_EQ(log.events.size(), 250u);
  std::vector<std::int64_t> failed;
  for (const auto& e : log.events)
    if (!e.ok) failed.push_back(e.first);
  EXPECT_EQ(failed, (std::vector<std::int64_t>{5, 120, 249}));
  // Every request failed, so every sector was read alone: 3 requests + 250 singles.
  EXPECT_EQ(d.Medium->Requests.size(), 253u);
  std::vector<std::uint8_t> expected = PatternBytes(250);
  // Zeros hold the place of the lost sectors, so the sectors after them keep their offsets in the
  // image.
  for (std::int64_t s : {5, 120, 249}) std::fill_n(expected.begin() + s * 512, 512, 0);
  EXPECT_EQ(image.Bytes, expected);
}

TEST_F(DirectFloppyNT, AnUnwritableSectorMakesItsRequestGoSectorBySector) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, std::vector<std::uint8_t>(150 * 512));
  d.Medium->UnwritableSectors = {130};
  auto disk = drives.Create("/dev/sdb");
  EventLog log;
  disk->OnSectors = log.Handler();
  tqMemoryInputStream image(PatternBytes(150));
  EXPECT_FALSE(disk->WriteSectors(0, image, 150));
  // Sectors 0 to 99 go through as one event. Sector 130 spoils the second request, 100 to 149,
  // which is then written as 50 single sectors, and of these only 130 fails.
  ASSERT_EQ(log.events.size(), 1u + 50u);
  EXPECT_EQ(log.events[0].count, 100);
  for (std::size_t i = 1; i < log.events.size(); ++i) {
    EXPECT_EQ(log.events[i].count, 1);
    EXPECT_EQ(log.events[i].ok, log.events[i].first != 130);
  }
}

TEST_F(DirectFloppyNT, ClearingContinueStopsTheTransfer) {
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, PatternBytes(250));
  auto disk = drives.Create("/dev/sdb");
  d.Medium->Requests.clear();
  EventLog log;
  log.stopAfter = 11;
  disk->OnSectors = log.Handler();
  velMemoryStream image;
  // A stop asked for by the handler is not an error, so the result is true. The one request
  // covered 100 sectors, but only the 11 reported ones reach the image.
  EXPECT_TRUE(disk->ReadSectors(0, image, 250));
  EXPECT_EQ(log.events.size(), 11u);
  EXPECT_EQ(image.Bytes.size(), 11u * 512);
  EXPECT_EQ(d.Medium->Requests.size(), 1u);

  log = {};
  log.stopAfter = 1;
  disk->OnSectors = log.Handler();
  tqMemoryInputStream source(PatternBytes(250));
  disk->WriteSectors(0, source, 250);
  EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(DirectFloppyNT, AnImageShorterThanTheDriveIsFollowedByZeros) {
  // The drive has 300 sectors and the image 250, so the image ends inside the third request of
  // 100. The 0xEE fill shows that the last 50 sectors were really overwritten with zeros.
  auto& d = drives.Add("/dev/sdb", TDriveType::Fixed, std::vector<std::uint8_t>(300 * 512, 0xEE));
  auto disk = drives.Create("/dev/sdb");
  tqMemoryInputStream image(PatternBytes(250));
  EXPECT_TRUE(disk->WriteSectors(0, image, disk->SectorCount));
  std::vector<std::uint8_t> expected = PatternBytes(250);
  expected.resize(300 * 512, 0);
  EXPECT_EQ(d.Medium->Bytes, expected);
}

TEST_F(DirectFloppyNT, MissingMediumAndRefusedOpen) {
  drives["/dev/sr0"].Type = TDriveType::CdRom;
  // A failed open with ENOMEDIUM and a medium of size 0 lead to the same state: the drive counts
  // as open but not ready. EACCES below leaves it closed, with an internal error.
  drives["/dev/sr0"].OpenError = ENOMEDIUM;
  drives.Add("/dev/fd0", TDriveType::Removable, {});  // size 0: no medium either
  drives["/dev/sdc"].OpenError = EACCES;
  for (const char* name : {"/dev/sr0", "/dev/fd0"}) {
    SCOPED_TRACE(name);
    auto disk = drives.Create(name);
    EXPECT_TRUE(disk->IsOpen);
    EXPECT_TRUE(disk->NotReady);
    EXPECT_EQ(disk->Kind, DriveFloppy);
    EXPECT_EQ(disk->ErrorDesc.Number, 11);
    EXPECT_EQ(disk->ErrorDesc.Text, std::string("Drive ") + name + " is not ready.");
    EXPECT_FALSE(disk->ErrorDesc.Internal);
  }
  auto denied = drives.Create("/dev/sdc");
  EXPECT_FALSE(denied->IsOpen);
  EXPECT_TRUE(denied->ErrorDesc.Internal);
  EXPECT_EQ(denied->ErrorDesc.Text, "Access denied to drive /dev/sdc. System error code: 13");
  EXPECT_EQ(FormatErrorNumber(denied->ErrorDesc), "0110");
  velMemoryStream image;
  EXPECT_FALSE(denied->ReadSectors(0, image, 1));
}

// Sector 0 with the given media descriptor byte (offset 21 of a FAT boot sector).
std::vector<std::uint8_t> BootSector(std::uint8_t media, std::int64_t sectors = 8) {
  std::vector<std::uint8_t> bytes(std::size_t(sectors) * 512);
  bytes[21] = media;
  return bytes;
}

TEST_F(DirectFloppyNT, MediaProbeRefinesTheKindFromTheMediaByte) {
  // A known media byte outranks the drive type: 0xFD and 0xF0 make a floppy even of a Fixed drive,
  // and 0xF8 makes a hard disk of a Removable one. With 0x00 or 0xFA the kind stays what the type
  // gave.
  const struct {
    std::uint8_t media;
    TDriveType type;
    TDriveKind kind;
  } cases[] = {
      {0xF0, TDriveType::Removable, DriveFloppy35},  {0xF9, TDriveType::Removable, DriveFloppy35},
      {0xF8, TDriveType::Removable, DriveHardDisk},  {0xFC, TDriveType::Removable, DriveFloppy525},
      {0xFD, TDriveType::Fixed, DriveFloppy525},     {0xFE, TDriveType::Removable, DriveFloppy525},
      {0xFF, TDriveType::Removable, DriveFloppy525}, {0x00, TDriveType::Removable, DriveRemovable},
      {0xFA, TDriveType::Fixed, DriveHardDisk},      {0xF0, TDriveType::Fixed, DriveFloppy35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.media));
    drives.Add("/dev/x", c.type, BootSector(c.media));
    auto disk = drives.Create("/dev/x");
    EXPECT_EQ(disk->Kind, c.kind);
    EXPECT_EQ(disk->FirstPrimaryOffset, -1);
  }
  // A medium shorter than the media byte's offset leaves the kind alone.
  drives.Add("/dev/tiny", TDriveType::Removable, std::vector<std::uint8_t>(16, 0xF0), 16);
  // Its one 16-byte sector is all 0xF0, so a probe that took some byte of it for the media byte
  // would show DriveFloppy35.
  EXPECT_EQ(drives.Create("/dev/tiny")->Kind, DriveRemovable);
}

TEST_F(DirectFloppyNT, TheProbeFiresNoEvents) {
  drives.Add("/dev/fd0", TDriveType::Removable, BootSector(0xF9));
  auto disk = drives.Create("/dev/fd0");
  EventLog log;
  disk->OnSectors = log.Handler();
  // Create has already probed this drive, so the kind is set back to make the second probe
  // visible.
  disk->Kind = DriveRemovable;
  disk->ProbeMedia();
  EXPECT_EQ(disk->Kind, DriveFloppy35);
  EXPECT_TRUE(log.events.empty());
  ASSERT_TRUE(disk->OnSectors);  // attached again afterwards
}

TEST_F(DirectFloppyNT, A144FloppyOpens) {
  drives.Add("/dev/fd0", TDriveType::Removable, BootSector(0xF0, 2880));
  auto disk = drives.Create("/dev/fd0");
  EXPECT_EQ(disk->SectorCount, 2880);
  EXPECT_EQ(disk->SectorSize, 512);
  EXPECT_EQ(disk->Kind, DriveFloppy35);
}

TEST(DriveErrors, NumbersTextsAndInternalFlags) {
  // Numbers 12 and 13 share one text but differ in the internal flag, so the flag has to come from
  // the number and not from the text.
  const struct {
    int number;
    const char* text;
    bool internal;
  } cases[] = {
      {1, "An unknown error has occurred during requesting parameters of drive /dev/x:", true},
      {5, "Drive /dev/x is substituted. Vellicor cannot capture substituted drives.", false},
      {7, "Drive /dev/x has invalid parameters.", true},
      {12, "/dev/x: is a virtual drive. Vellicor does not support virtual drives.", false},
      {13, "/dev/x: is a virtual drive. Vellicor does not support virtual drives.", true},
      {14, "Drive /dev/x is not ready.", false},
      {18, "CD-ROM disk in drive /dev/x is not supported: unable to obtain logical parameters.", true},
      {20, "An error has occurred during reading sector 0 from drive /dev/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(DriveErrorText(c.number, "/dev/x"), c.text);
    EXPECT_EQ(IsInternalDriveError(c.number), c.internal);
  }
  EXPECT_EQ(DriveErrorText(15, "/dev/x"), "");  // 15 is not used
}

TEST(DriveFactory, TheAccessClassFollowsPlatformAndDriveType) {
  test::SimulatedDrives drives;
  drives.Add("/dev/sda", TDriveType::Fixed, BootSector(0xF8));
  drives.Add("/dev/sr0", TDriveType::CdRom, std::vector<std::uint8_t>(300 * 2048), 2048);
  auto nt = drives.Create("/dev/sda");
  EXPECT_NE(dynamic_cast<tqDirectFloppy_NT*>(nt.get()), nullptr);
  EXPECT_TRUE(nt->IsOpen);
  EXPECT_NE(dynamic_cast<tqDirectFloppy_NT*>(drives.Create("/dev/sr0").get()), nullptr);
  for (TPlatformClass platform : {pcOther, pcNT}) {
    // A name no drive answers to, or any drive on an unsupported platform: a plain object with error 1.
    auto plain = drives.Create(platform == pcNT ? "/dev/nothing" : "/dev/sda", false, platform);
    // typeid asks for the exact class; a dynamic_cast to the base would also succeed for a derived
    // drive class.
    EXPECT_EQ(typeid(*plain), typeid(tqDirectDisk));
    EXPECT_FALSE(plain->IsOpen);
    EXPECT_EQ(plain->ErrorDesc.Number, 1);
    EXPECT_TRUE(plain->ErrorDesc.Internal);
  }
}

}  // namespace
}  // namespace vel
