/*
 * Exercises the base image class through small subclasses that add only what a case needs: block
 * addressing, a tiny tree or a damage verdict. The read cases write a known pattern to a temporary
 * file, open it and set the sector geometry by hand, so the expected bytes follow from arithmetic.
 * Other cases cover the output stream's holes, the order of load events, the damage pass and a
 * failed open.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "image/vel_DiskImage.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

// A base image whose blocks are single sectors, as on CD images.
class SectorImage : public velDiskImage {
public:
  // Block n is sector n here, so ReadBlock follows the sector settings a case makes.
  bool IsBlockReadable(std::int64_t block) override { return IsSectorReadable(block); }
  std::int64_t BlockOffset(std::int64_t block) override { return SectorOffset(block); }
};

// Fills each sector with its number counted from 1, so sector 2 holds 3s and no sector looks like
// zero fill. The value is one byte and would reach 0 at the 256th sector; the cases use at most
// four.
std::vector<std::uint8_t> Pattern(std::size_t sectors, std::size_t size) {
  std::vector<std::uint8_t> bytes(sectors * size);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i / size + 1);
  return bytes;
}

TEST(DiskImage, SectorReadableAtTheExactEndOfTheFile) {
  test::TempDir dir;
  test::WriteBytes(dir / "img", Pattern(3, 512));
  SectorImage image;
  image.Open(dir / "img");
  ASSERT_TRUE(image.IsOpen);
  image.SectorSize = 512;
  image.SectorCount = 3;
  // Sector 2 covers bytes 1024 to 1535, the very last of the 1536-byte file, so an end check that
  // is off by one shows here.
  EXPECT_TRUE(image.IsSectorReadable(2));
  EXPECT_FALSE(image.IsSectorReadable(3));
  EXPECT_FALSE(image.IsSectorReadable(-1));
  // One byte less cuts into sector 2. The file is opened again so that the check meets the new
  // length.
  test::Truncate(dir / "img", 3 * 512 - 1);
  image.Open(dir / "img");
  EXPECT_FALSE(image.IsSectorReadable(2));
}

TEST(DiskImage, ThreeSectorReadStopsAtTheFirstUnreadableSector) {
  test::TempDir dir;
  test::WriteBytes(dir / "img", Pattern(3, 512));
  SectorImage image;
  image.Open(dir / "img");
  image.SectorSize = 512;
  // The file holds three sectors, but the count allows one, so the read must stop because of the
  // count and not because of the file's end.
  image.SectorCount = 1;
  // The 0xEE fill proves that the zeros expected after the first sector were written by
  // ReadSectors and were not there before.
  std::vector<std::uint8_t> buffer(3 * 512, 0xEE);
  EXPECT_FALSE(image.ReadSectors(buffer.data(), 3, 0));
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[511], 1);
  EXPECT_EQ(buffer[512], 0);
  EXPECT_EQ(buffer[3 * 512 - 1], 0);
  image.SectorCount = 3;
  EXPECT_TRUE(image.ReadSectors(buffer.data(), 3, 0));
  EXPECT_EQ(buffer[1024], 3);
}

TEST(DiskImage, RawSectorsGiveTheirUserBytes) {
  test::TempDir dir;
  const auto plain = Pattern(4, 2048);
  test::WriteBytes(dir / "plain", plain);
  test::WrapRawCd(dir / "plain", dir / "raw", 2352);
  SectorImage image;
  image.Open(dir / "raw");
  image.SectorSize = 2048;
  image.SectorStride = 2352;
  // User bytes of sector n start at 16 + n * 2352, for example at 4720 for sector 2. The result
  // must equal the plain file, with nothing of the raw framing left in it.
  image.DataOffset = 16;
  image.SectorCount = 4;
  std::vector<std::uint8_t> buffer(4 * 2048);
  ASSERT_TRUE(image.ReadSectors(buffer.data(), 4, 0));
  EXPECT_EQ(buffer, plain);
  std::vector<std::uint8_t> block(2048);
  EXPECT_TRUE(image.ReadBlock(block.data(), 2));
  EXPECT_EQ(block[0], 3);
  image.SectorsPerBlock = 2;  // a two-sector block is not contiguous in a raw image
  EXPECT_FALSE(image.ReadBlock(block.data(), 2));
}

// Reads through the read-ahead window as a reader does.
class AheadImage : public SectorImage {
public:
  using velDiskImage::ReadFileAhead;
};

// The window gives what the file holds and zeros past its end, across its
// segments, with places far apart read by turns.
TEST(DiskImage, ReadAheadWindowGivesTheFilesBytes) {
  test::TempDir dir;
  // Three full segments of 262144 bytes and a tail of 1000, 787432 bytes in all, so reads can
  // cross segments and also run over the end.
  std::vector<std::uint8_t> file(3 * (1 << 18) + 1000);
  // i * 131 alone repeats every 256 bytes; the i / 4099 term shifts it along the file, so bytes
  // taken from a wrong segment do not pass for the right ones.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 131 + i / 4099);
  test::WriteBytes(dir / "img", file);
  AheadImage image;
  image.Open(dir / "img");
  image.BeginReadAhead();
  const std::int64_t segment = 1 << 18, end = std::int64_t(file.size());
  struct Case {
    std::int64_t offset;
    std::size_t size;
  };
  const Case cases[] = {{0, 100},          {segment - 10, 20},    {5, 65536},       {end - 600, 600},
                        {end - 300, 1000}, {end + 10, 50},        {segment * 2, 1}, {segment - 1, 65536},
                        {10, 4096},        {2 * segment + 7, 512}};
  for (int round = 0; round < 3; ++round) {  // the second and third from the segments held
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
      std::vector<std::uint8_t> got(c.size, 0xEE), want(c.size, 0);
      // The number of bytes the file can give: 300 for the read of 1000 at end - 300, and 0 for
      // the one at end + 10, where the difference is -10.
      const std::int64_t have = std::clamp<std::int64_t>(end - c.offset, 0, std::int64_t(c.size));
      // The min keeps the iterator inside the vector when the offset lies past the end; the count
      // is 0 then.
      std::copy_n(file.begin() + std::min(c.offset, end), have, want.begin());
      // The return value counts only bytes from the file, while the buffer must be filled to its
      // full size, with zeros after them.
      EXPECT_EQ(image.ReadFileAhead(c.offset, got.data(), c.size), have);
      EXPECT_EQ(got, want);
    }
  }
  image.EndReadAhead();
}

// A large file written with its space reserved ahead (ext4) holds exactly its
// data, and its holes and a copy that stops short take no space.
TEST(DiskImage, FileStreamReservingAheadKeepsDataAndHoles) {
  test::TempDir dir;
  const std::size_t mib = 1 << 20;
  std::vector<std::uint8_t> piece(mib);
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = std::uint8_t(i * 7 + 1);
  const std::string path = dir / "out";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    // The inner scope ends the stream before the descriptor is closed, as the stream still works
    // on it until then.
    velFdStream stream(fd);
    stream.Expect(std::uint64_t(200) * mib);  // more than arrives: the copy stops short
    ASSERT_TRUE(stream.Write(piece.data(), mib));
    ASSERT_TRUE(stream.Skip(std::uint64_t(100) * mib));
    ASSERT_TRUE(stream.Write(piece.data(), 1000));
    // Called before the size and block count are read, so that space reserved for the 200 MiB
    // announced is not counted as the file's.
    stream.EndReserve();
  }
  ::close(fd);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, std::int64_t(101 * mib + 1000));
  // On Linux st_blocks counts units of 512 bytes. About 1 MiB was written, so 4 MiB leaves room
  // for the file system's rounding but not for the 100 MiB hole or the reserve.
  EXPECT_LT(std::int64_t(st.st_blocks) * 512, std::int64_t(4 * mib));
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), 101 * mib + 1000);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + std::ptrdiff_t(mib), bytes.begin() + std::ptrdiff_t(101 * mib),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 1000, bytes.begin() + std::ptrdiff_t(101 * mib)));
}

// A reader whose tree is one folder with a file, and which honours a cancel.
class TinyReader : public velDiskImage {
public:
  void LoadRoot() override {
    Root->Attributes = AttrFolder;
    // An abort raised in a stage event arrives here as Aborted. The root then stays empty and is
    // marked Incomplete, which the test checks for the aborted round.
    if (Aborted) {
      Root->Incomplete = true;
      return;
    }
    auto e = std::make_unique<velDiskImageFile>();
    e->Name = u"file";
    Root->AddChild(e);
  }
  // Clearing the flags and returning false reports the entry as sound.
  bool CheckEntry(velDiskImageFile& e) override {
    e.DamageFlags = 0;
    return false;
  }
};

TEST(DiskImage, LoadEventsInOrderAndAbortAtStageTwo) {
  for (const bool abortAtStage2 : {false, true}) {
    SCOPED_TRACE(abortAtStage2);
    TinyReader image;
    std::vector<std::string> events;
    image.OnLoadBegin = [&](velDiskImage&, const std::string&, int, bool) { events.push_back("begin"); };
    image.OnLoadStage = [&](velDiskImage&, bool& abort, int stage, velDiskImageFile*) {
      events.push_back("stage" + std::to_string(stage));
      if (stage == StageAllocationTable && abortAtStage2) abort = true;
    };
    image.OnLoadEnd = [&](velDiskImage&) { events.push_back("end"); };
    image.RaiseLoadBegin("x", DriveNone, false);  // an early begin: LoadTree's own sends nothing more
    image.LoadTree();
    // Both rounds expect the same list: an abort at stage 2 empties the tree but does not drop the
    // later stage or the end event, so a listener can count on "end".
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "stage2", "stage4", "end"}));
    EXPECT_FALSE(image.Loading);
    EXPECT_EQ(image.Root->Count(), abortAtStage2 ? 0 : 1);
    EXPECT_EQ(image.Root->Incomplete, abortAtStage2);
    // A new entry starts as damaged, so false can only come from a check that cleared it, even
    // after an abort.
    EXPECT_FALSE(image.Root->Damaged);  // the damage pass ran
  }
}

// A reader that finds every entry named "bad" damaged.
class BadNameChecker : public velDiskImage {
public:
  bool CheckEntry(velDiskImageFile& e) override {
    e.DamageFlags = e.Name == u"bad" ? std::uint32_t(DamageBrokenChain) : 0u;
    return e.DamageFlags != 0;
  }
};

TEST(DiskImage, DamagePassMarksFoldersAboveDamage) {
  BadNameChecker image;
  image.Root->Attributes = AttrFolder;
  auto folder = std::make_unique<velDiskImageFile>();
  folder->Name = u"sub";
  folder->Attributes = AttrFolder;
  // Plain pointers are taken before AddChild, which takes over the entry and leaves the unique_ptr
  // empty.
  velDiskImageFile* sub = folder.get();
  image.Root->AddChild(folder);
  auto good = std::make_unique<velDiskImageFile>();
  good->Name = u"good";
  velDiskImageFile* goodEntry = good.get();
  image.Root->AddChild(good);
  auto bad = std::make_unique<velDiskImageFile>();
  bad->Name = u"bad";
  sub->AddChild(bad);
  // Only "bad", inside "sub", is damaged. The mark must climb to "sub" and the root but not spread
  // sideways to "good".
  image.CheckTree();
  EXPECT_TRUE(image.Root->Damaged);
  EXPECT_TRUE(sub->Damaged);
  // The folder gets DamageFolder alone; the broken chain flag stays with the child that has it.
  EXPECT_EQ(sub->DamageFlags, std::uint32_t(DamageFolder));
  EXPECT_FALSE(goodEntry->Damaged);
}

// A failed open is reported in two ways that must agree: the flags on the image and the code
// passed to OnOpenError.
TEST(DiskImage, OpenFailureOnAFolder) {
  test::TempDir dir;
  velDiskImage image;
  int code = 0;
  image.OnOpenError = [&](velDiskImage&, int c) { code = c; };
  image.Open(dir.Path());
  EXPECT_FALSE(image.IsOpen);
  EXPECT_TRUE(image.OpenFailed);
  EXPECT_EQ(code, CannotOpen);
}

}  // namespace
}  // namespace vel
