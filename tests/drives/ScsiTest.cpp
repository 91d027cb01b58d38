/*
 * Checks the SCSI helpers and the CD-ROM drive class against a simulated transport instead of
 * hardware. A test sets up device types, drive numbers, disc bytes and planned failures in the
 * transport, runs the code under test, then compares the results with the commands and timeouts
 * the transport recorded. The helper tests use the transport or plain outcome records directly,
 * while the CD-ROM tests go through the drive factory. Their disc image is made once for the suite
 * with xorriso and copied into a fresh transport for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "drives/DriveFactory.h"
#include "drives/Scsi.h"
#include "drives/win9x/DirectCDROM.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

// Adapters and devices answering like a pass-through layer; one CD-ROM drive
// holds a disc image and fails reads of some blocks a number of times.
struct SimulatedScsi : tqScsiTransport {
  std::vector<int> targetsPerAdapter = {0};   // 0 means 8
  std::map<std::uint32_t, int> types;         // packed address -> type code
  std::map<std::uint32_t, int> driveNumbers;  // packed address -> BIOS drive (0 = A)
  TScsiAddress cd{0, 3, 0};
  std::vector<std::uint8_t> disc;
  std::map<std::uint32_t, int> failuresLeft;  // block -> failing reads before one succeeds
  bool ready = true;
  int typeRequests = 0;
  std::vector<std::vector<std::uint8_t>> commands;
  std::vector<unsigned> timeouts;

  int AdapterCount() override { return int(targetsPerAdapter.size()); }
  bool AdapterInquiry(int adapter, int& maxTargets) override {
    // A zero is passed on as it is; turning it into eight targets is left to the code under test.
    maxTargets = targetsPerAdapter[std::size_t(adapter)];
    return true;
  }
  std::optional<int> DeviceType(TScsiAddress a) override {
    // Counted before the lookup, so requests for absent devices count too and a test can tell how
    // many addresses were scanned.
    ++typeRequests;
    auto it = types.find(a.Packed());
    if (it == types.end()) return std::nullopt;
    return it->second;
  }
  std::optional<int> DiskDrive(TScsiAddress a) override {
    auto it = driveNumbers.find(a.Packed());
    if (it == driveNumbers.end()) return std::nullopt;
    return it->second;
  }
  bool VolumeReady(char) override { return ready; }
  tqScsiOutcome Execute(TScsiAddress a, const std::uint8_t* cdb, std::size_t length, std::uint8_t* buffer,
                        std::size_t size, unsigned timeoutMs) override {
    // Recorded before the outcome is decided, so failed attempts appear in commands and timeouts
    // as well.
    commands.emplace_back(cdb, cdb + length);
    timeouts.push_back(timeoutMs);
    tqScsiOutcome o;
    o.Sent = o.InTime = true;
    o.Status = SS_COMP;
    // The comma expression sets both status fields and then returns o. An address other than the
    // drive's gets a host adapter error, which does not count as success.
    if (!(a == cd)) return o.Status = SS_ERR, o.HostStatus = 0x11, o;
    if (cdb[0] == 0x12) {
      // INQUIRY data holds the vendor (8 bytes), product (16) and revision (4) from offset 8; five
      // extra bytes follow, 33 in total. The copy leaves out the terminating zero and needs a
      // buffer of at least 41 bytes.
      std::memcpy(buffer + 8, "VENDOR  PRODUCT NAME    1.00Extra", 33);
      return o;
    }
    // Whatever is not an INQUIRY is taken as a read, with the block number big-endian in bytes 2
    // to 5. For example 0, 0, 1, 2 is block 258.
    const std::uint32_t block = std::uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
    if (auto it = failuresLeft.find(block); it != failuresLeft.end() && it->second > 0) {
      // Each failing read uses up one planned failure, so an entry of 6 lets the seventh read of
      // that block succeed.
      --it->second;
      o.Status = SS_ERR;
      o.TargetStatus = kTargetCheckCondition;
      o.Sense[0] = 0x70;
      o.Sense[2] = 3;  // MEDIUM ERROR
      return o;
    }
    // size serves as the block size, so this answers reads of one block at a time. A block past
    // the end of the disc reports success and leaves the buffer untouched.
    if (std::size_t(block + 1) * size <= disc.size()) std::memcpy(buffer, disc.data() + block * size, size);
    return o;
  }
};

TEST(Scsi, SuccessRule) {
  // An error status still passes when the host status is 0, the target reports 2 (check
  // condition), and there is either no sense data at all or a recovered error (key 1) in format
  // 0x70 or 0x71. A timeout fails even a completed command.
  const struct {
    const char* name;
    std::uint8_t status, host, target, sense0, senseKey;
    bool timedOut, ok;
  } cases[] = {
      {"complete", SS_COMP, 0, 0, 0, 0, false, true},
      {"pending", SS_PENDING, 0, 0, 0, 0, false, true},
      {"timed out and aborted", SS_COMP, 0, 0, 0, 0, true, false},
      {"error without sense", SS_ERR, 0, 2, 0, 0, false, true},
      {"recovered error", SS_ERR, 0, 2, 0x70, 1, false, true},
      {"recovered error, deferred format", SS_ERR, 0, 2, 0x71, 1, false, true},
      {"medium error", SS_ERR, 0, 2, 0x70, 3, false, false},
      {"no sense key", SS_ERR, 0, 2, 0x70, 0, false, false},
      {"unknown sense format", SS_ERR, 0, 2, 0x72, 1, false, false},
      {"host adapter error", SS_ERR, 0x11, 2, 0, 0, false, false},
      {"busy target", SS_ERR, 0, 8, 0, 0, false, false},
      {"aborted", SS_ABORTED, 0, 0, 0, 0, false, false},
      {"invalid command", SS_INVALID_CMD, 0, 0, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tqScsiOutcome o;
    o.Sent = true;
    o.InTime = !c.timedOut;
    o.Status = c.status;
    o.HostStatus = c.host;
    o.TargetStatus = c.target;
    o.Sense[0] = c.sense0;
    o.Sense[2] = c.senseKey;
    EXPECT_EQ(ScsiSucceeded(o), c.ok);
  }
}

TEST(Scsi, CommandBlocksAndTypeNames) {
  // The unit number goes into the top three bits of byte 1 and the high address bits into the
  // rest: 1 << 5 is 0x20, joined with 0x12. In the ten-byte form 2 << 5 is 0x40, and with the flag
  // 0x10 it gives 0x50.
  EXPECT_EQ(Command6(0x12, 1, 0x123456, 100), (std::array<std::uint8_t, 6>{0x12, 0x20 | 0x12, 0x34, 0x56, 100, 0}));
  EXPECT_EQ(Command10(0x28, 2, 0x10, 0x01020304, 1),
            (std::array<std::uint8_t, 10>{0x28, 0x50, 1, 2, 3, 4, 0, 0, 1, 0}));
  EXPECT_EQ(ScsiDeviceTypeName(5), "CD-ROM Drive");
  EXPECT_EQ(ScsiDeviceTypeName(14), "Invalid");
  EXPECT_EQ(ScsiDeviceTypeName(11), "Any Device");
}

TEST(Scsi, EnumerationScansEightTargetsOfAZeroAdapterAndFiltersTypes) {
  SimulatedScsi scsi;
  scsi.types = {
      {TScsiAddress{0, 1, 0}.Packed(), 0}, {TScsiAddress{0, 3, 0}.Packed(), 5}, {TScsiAddress{0, 7, 7}.Packed(), 14}};
  std::vector<std::uint32_t> found;
  // The device of type 14 is neither counted nor passed to the callback, even when any type is
  // asked for.
  EXPECT_EQ(EnumerateAspiDevices(scsi, kDeviceTypeAny, [&](TScsiAddress a) { found.push_back(a.Packed()); }), 2);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{TScsiAddress{0, 1, 0}.Packed(), TScsiAddress{0, 3, 0}.Packed()}));
  // Eight targets with eight units each, and one type request per address.
  EXPECT_EQ(scsi.typeRequests, 8 * 8);
  EXPECT_EQ(AspiDeviceType(scsi, {0, 7, 7}), kDeviceTypeInvalid);  // type 14 is never a CD-ROM
  EXPECT_EQ(EnumerateAspiDevices(scsi, kDeviceTypeCdRom, [](TScsiAddress) {}), 1);
}

class DirectCdRom : public ::testing::Test {
protected:
  // Static because the image is shared by the tests of the suite; they must not change the file,
  // and work on the copy that SetUp reads into the transport.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    test::Run("mkdir -p " + test::Quote(*dir_ / "tree") + " && printf 'x' > " + test::Quote(*dir_ / "tree/a.txt"));
    test::Run("xorriso -as mkisofs -quiet -o " + test::Quote(*dir_ / "cd.iso") + " " + test::Quote(*dir_ / "tree"));
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    scsi->disc = test::ReadBytes(*dir_ / "cd.iso");
    scsi->types[scsi->cd.Packed()] = kDeviceTypeCdRom;
    scsi->driveNumbers[scsi->cd.Packed()] = 4;  // E
  }
  // DriveType answers CdRom for any letter, so whether a letter opens depends on the transport's
  // drive numbers. The factory gets the same shared transport the fixture holds, which lets a test
  // change failures or readiness and read the commands afterwards.
  std::unique_ptr<tqDirectDisk> Open(const std::string& letter, TPlatformClass platform = pcWin98Me) {
    tqDriveSystem system;
    system.PlatformClass = platform;
    system.DriveType = [](const std::string&) { return TDriveType::CdRom; };
    system.Scsi = [this] { return scsi; };
    return CreateDirectDisk(letter, false, system);
  }
  static test::TempDir* dir_;
  std::shared_ptr<SimulatedScsi> scsi = std::make_shared<SimulatedScsi>();
};
test::TempDir* DirectCdRom::dir_ = nullptr;

TEST_F(DirectCdRom, OpensAndReadsWithSevenAttemptsPerSector) {
  // The lower-case letter has to find drive number 4 just as "E" does.
  auto disk = Open("e");
  auto& cd = dynamic_cast<tqDirectCDROM&>(*disk);
  ASSERT_TRUE(cd.IsOpen);
  EXPECT_FALSE(cd.NotReady);
  EXPECT_EQ(cd.Kind, DriveCdRom);
  EXPECT_EQ(cd.SectorCount, std::int64_t(scsi->disc.size() / 2048));
  EXPECT_EQ(cd.Description, "VENDOR   PRODUCT NAME     1.00 Extra");  // fields as stored, blanks kept
  EXPECT_EQ(cd.Inquiry.Product, "PRODUCT NAME    ");
  EXPECT_EQ(cd.DeviceType, kDeviceTypeCdRom);

  scsi->failuresLeft = {{2, 6}, {5, 7}};  // block 2 reads on the 7th attempt, block 5 never
  // Opening the drive has already sent commands, an INQUIRY among them; they are dropped so that
  // the counts below cover the read alone.
  scsi->commands.clear();
  scsi->timeouts.clear();
  std::vector<bool> oks;
  cd.OnSectors = [&](bool, bool ok, std::int64_t, std::int64_t n, bool&) {
    EXPECT_EQ(n, 1);
    oks.push_back(ok);
  };
  velMemoryStream image;
  EXPECT_FALSE(cd.ReadSectors(0, image, 8));
  EXPECT_EQ(oks, (std::vector<bool>{true, true, true, true, true, false, true, true}));
  // Eight first attempts, six retries for block 2 and six for block 5: 20 commands.
  EXPECT_EQ(scsi->commands.size(), 8u + 6u + 6u);
  EXPECT_EQ(scsi->timeouts.front(), kRead10TimeoutMs);
  EXPECT_EQ(scsi->commands.front()[1], 0x10);  // DPO
  std::vector<std::uint8_t> expected(scsi->disc.begin(), scsi->disc.begin() + 8 * 2048);
  // A sector that stays unreadable is filled with zeros and keeps its place, so later sectors
  // remain at their offsets although ReadSectors returns false.
  std::fill_n(expected.begin() + 5 * 2048, 2048, 0);
  EXPECT_EQ(image.Bytes, expected);

  // A start beyond the end reads the last sector once.
  oks.clear();
  image.Bytes.clear();
  EXPECT_TRUE(cd.ReadSectors(cd.SectorCount + 10, image, 5));
  EXPECT_EQ(oks.size(), 1u);
  // Writing to a CD-ROM is refused through the return value, without an exception.
  EXPECT_EQ(cd.WriteSectors(0, *std::make_unique<tqMemoryInputStream>(std::vector<std::uint8_t>(2048)), 1), false);
}

TEST_F(DirectCdRom, VirtualAndNotReadyDrives) {
  auto other = Open("F");  // no device is mapped to F
  EXPECT_FALSE(other->IsOpen);
  EXPECT_EQ(other->Kind, DriveNone);
  EXPECT_EQ(other->ErrorDesc.Text, "F: is a virtual drive. Vellicor does not support virtual drives.");
  EXPECT_FALSE(other->ErrorDesc.Internal);
  EXPECT_EQ(Open("E", pcWin95)->ErrorDesc.Number, 12);  // class 1 builds no drive map

  scsi->ready = false;
  auto notReady = Open("E");
  EXPECT_TRUE(notReady->IsOpen);
  // An empty drive still counts as open; callers have to look at NotReady as well as IsOpen.
  EXPECT_TRUE(notReady->NotReady);
  EXPECT_EQ(notReady->ErrorDesc.Number, 14);
}

}  // namespace
}  // namespace vel
