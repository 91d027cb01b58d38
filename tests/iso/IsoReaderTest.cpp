// Descriptors, El Torito, views and damage, on small tool-made images patched
// where a case needs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "IsoSupport.h"
#include "common/ByteReader.h"
#include "common/Text.h"
#include "image/FileFormats.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

// A file's data as ExtractToStream writes it into memory and, through the kernel's
// copy, into a file; the BytesWritten values of each.
struct Copied {
  bool ok;
  std::string bytes;
  std::vector<std::uint32_t> chunks;
};
// Runs the extraction once into memory and once into a file, in that order, so a caller can hold
// both results to the same expectations.
std::vector<Copied> CopyBothWays(velDiskImage& image, velDiskImageFile& file, const std::string& target) {
  std::vector<Copied> result;
  for (bool toFile : {false, true}) {
    Copied c{};
    // Set anew in each pass, because it captures that pass's own c by reference.
    image.OnExtractNotify = [&](velDiskImage&, ExtractNotifyKind kind, const std::string&, std::uint32_t value, bool&) {
      if (kind == ExtractNotifyKind::BytesWritten) c.chunks.push_back(value);
    };
    if (toFile) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      velFdStream out(fd);
      c.ok = image.ExtractToStream(file, out);
      ::close(fd);
      // Read back only after the descriptor is closed.
      c.bytes = ReadText(target);
    } else {
      velMemoryStream out;
      c.ok = image.ExtractToStream(file, out);
      c.bytes.assign(out.Bytes.begin(), out.Bytes.end());
    }
    result.push_back(c);
  }
  // The callback still refers to a Copied that is gone by now, so it must not stay on the image.
  image.OnExtractNotify = nullptr;
  return result;
}

// The three images are made once for the whole suite by xorriso and genisoimage. The tests share
// them and patch or truncate only copies or files of their own, so no test depends on what another
// did.
class IsoReaderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    const std::string src = *dir / "src";
    test::Run("mkdir -p " + Quote(src + "/sub/inner"));
    WriteText(src + "/a.txt", "alpha\n");
    WriteText(src + "/empty.txt", "");
    // Mixed case and no extension: the plain ISO tree shows it as AB, the Joliet tree as Ab.
    WriteText(src + "/Ab", "joliet\n");
    // Five full blocks and 100 bytes, 10340 in all, so the file can be cut or split at a block
    // boundary and still has a partial last block.
    std::string big(5 * 2048 + 100, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all blocks equal. Adding i / 2048 sets
    // them apart: block 3 starts with byte 3, block 4 with byte 4, so a block read from the wrong
    // place shows.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 2048);
    WriteText(src + "/zz.bin", big);
    WriteText(src + "/sub/inner/deep.txt", "deep\n");
    WriteText(src + "/boot.img", std::string(2048, '\0'));
    // This image carries the plain ISO, Joliet and Rock Ridge trees together with a boot catalog;
    // the next two carry a plain tree alone and a plain tree with Rock Ridge.
    test::Run("xorriso -as mkisofs -J -R -b boot.img -no-emul-boot -o " + Quote(*dir / "boot.iso") + " " + Quote(src));
    test::Run("genisoimage -quiet -o " + Quote(*dir / "plain.iso") + " " + Quote(src));
    test::Run("xorriso -as mkisofs -R -o " + Quote(*dir / "rr.iso") + " " + Quote(src));
  }
  static void TearDownTestSuite() { dir.reset(); }

  // A copy of a fixture to patch.
  std::string Copy(const std::string& name) {
    // The counter keeps copies apart within one test. It starts at zero again in each test, as
    // gtest builds a new fixture object for each.
    const std::string out = *dir / ("copy-" + std::to_string(++copies) + "-" + name);
    WriteBytes(out, ReadBytes(*dir / name));
    return out;
  }
  static std::unique_ptr<velDiskImageIso> Open(const std::string& path) { return OpenIso(path); }
  static velDiskImageFile* Find(velDiskImageIso& image, const std::u16string& path) {
    return image.GetRoot()->FindEntry(path);
  }

  static std::unique_ptr<TempDir> dir;
  int copies = 0;
};
std::unique_ptr<TempDir> IsoReaderTest::dir;

TEST_F(IsoReaderTest, DescriptorsBootCatalogAndFirstView) {
  auto image = Open(*dir / "boot.iso");
  ASSERT_TRUE(image && image->IsOpen);
  EXPECT_EQ(image->DescriptorCount, 4);  // primary, boot record, Joliet, terminator
  // With no view asked for, Joliet is chosen although the image has Rock Ridge too.
  EXPECT_EQ(image->View, velDiskImageIso::ViewJoliet);
  EXPECT_EQ(image->FileSystemName, "ISO-9660 / RockRidge filesystem / Joliet Extension / El Torito Bootable");
  EXPECT_TRUE(image->HasBootRecord);
  EXPECT_TRUE(image->BootCatalogValid);
  EXPECT_EQ(image->ElTorito.EntryState, 1);
  EXPECT_EQ(image->MediaKind, 5);
  EXPECT_EQ(image->SectorSize, 2048u);
  EXPECT_EQ(Find(*image, u"Ab")->Name, u"Ab");

  // The raw twin reads the same descriptors and the same boot catalog.
  WrapRawCd(*dir / "boot.iso", *dir / "boot.bin");
  auto raw = Open(*dir / "boot.bin");
  ASSERT_TRUE(raw && raw->IsOpen);
  // A raw sector takes 2352 bytes in the file, of which 2048 are user data, so the descriptors
  // compared below lie at other file offsets than in the plain image.
  EXPECT_EQ(raw->SectorStride, 2352u);
  EXPECT_EQ(raw->Primary, image->Primary);
  EXPECT_EQ(raw->Joliet, image->Joliet);
  EXPECT_EQ(raw->BootRecord, image->BootRecord);
  EXPECT_TRUE(raw->BootCatalogValid);
  EXPECT_EQ(raw->ElTorito.Developer, image->ElTorito.Developer);
  EXPECT_EQ(raw->ElTorito.BootSectorCount, image->ElTorito.BootSectorCount);
}

TEST_F(IsoReaderTest, BootCatalogEntryStates) {
  const auto original = Open(*dir / "boot.iso");
  // The boot record holds the catalog's place as a block number; times the sector size it is the
  // byte offset to patch.
  const std::int64_t catalog = std::int64_t(LE32(original->BootRecord.data() + vd::BootCatalogBlock)) * kIsoSectorBytes;
  for (const auto& [indicator, state] : {std::pair{bc::SectionHeader, -1}, {0x44, 0}, {bc::Bootable, 1}}) {
    SCOPED_TRACE(indicator);
    const std::string path = Copy("boot.iso");
    // The validation entry comes first in the catalog, so the initial entry's indicator lies one
    // entry size further on.
    Patch(path, catalog + bc::EntrySize + bc::BootIndicator, {std::uint8_t(indicator)});
    auto image = Open(path);
    // The validation checksum covers its own entry only, so changing the initial entry leaves the
    // catalog valid.
    EXPECT_TRUE(image->BootCatalogValid);
    EXPECT_EQ(image->ElTorito.EntryState, state);
  }
  // A broken validation entry: still bootable by name, the record zeroed.
  const std::string broken = Copy("boot.iso");
  Patch(broken, catalog + bc::KeyAA, {0x00});
  auto image = Open(broken);
  EXPECT_TRUE(image->HasBootRecord);
  EXPECT_FALSE(image->BootCatalogValid);
  EXPECT_EQ(image->ElTorito.Platform, 0);
  EXPECT_TRUE(image->ElTorito.Developer.empty());
}

TEST_F(IsoReaderTest, PrimaryDescriptorTest) {
  // A descriptor known to be good, taken from sector 16 of a tool-made image. The cases below each
  // change a few bytes of it.
  IsoDescriptor pvd{};
  {
    const auto bytes = ReadBytes(*dir / "plain.iso");
    std::copy_n(bytes.begin() + kFirstDescriptorSector * kIsoSectorBytes, vd::Size, pvd.begin());
  }
  ASSERT_TRUE(IsPrimaryVolumeDescriptor(pvd));
  struct Case {
    const char* name;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    bool accepted;
  };
  // A big-endian block size of 0 is tolerated beside a good little-endian half, but a different
  // value is not: 00 08 04 00 reads as 2048 and 1024 and is refused. The volume space case writes
  // only the big-endian half, at offset 4, so it says 1 while the little-endian half keeps the
  // real size. In the reserved tail a blank passes and a letter does not.
  const Case cases[] = {
      {"block size 2048 and big-endian 0", vd::LogicalBlockSize, {0x00, 0x08, 0x00, 0x00}, true},
      {"block size 2048 and 1024", vd::LogicalBlockSize, {0x00, 0x08, 0x04, 0x00}, false},
      {"text in bytes 88-90", vd::EscapeSequences, {'A', 'B', 'C'}, true},
      {"non-zero byte 91", vd::UnusedEscapeTail, {1}, false},
      {"volume space halves differ", vd::VolumeSpaceSize + 4, {0, 0, 0, 1}, false},
      {"reserved tail holds text", vd::ReservedTail + 100, {'x'}, false},
      {"reserved tail blanks", vd::ReservedTail + 100, {' '}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one case's bytes don't decide the next.
    IsoDescriptor d = pvd;
    std::copy(c.bytes.begin(), c.bytes.end(), d.begin() + std::ptrdiff_t(c.offset));
    EXPECT_EQ(IsPrimaryVolumeDescriptor(d), c.accepted);
  }

  // Two primary descriptors, the second failing: the last verdict stands.
  const std::string two = Copy("plain.iso");
  // Two sectors in one buffer: the primary descriptor with a non-zero byte 91, then a terminator
  // that ends the scan right behind it.
  std::vector<std::uint8_t> second(vd::Size * 2, 0);
  std::copy(pvd.begin(), pvd.end(), second.begin());
  second[vd::UnusedEscapeTail] = 1;
  second[vd::Size + vd::Type] = vd::TypeTerminator;
  // Six bytes: the identifier and, directly after it, the version number 1.
  std::copy_n("CD001\x01", 6, second.begin() + vd::Size + vd::StandardId);
  // Sector 17, directly behind the good primary descriptor, so the good one is seen first and the
  // bad one last.
  Patch(two, (kFirstDescriptorSector + 1) * kIsoSectorBytes, second);
  EXPECT_FALSE(OpenDiskImage(two)->IsOpen);

  // Without a terminator the scan examines sectors 16 to 270.
  const std::string lone = *dir / "lone-primary.iso";
  std::vector<std::uint8_t> head = ReadBytes(*dir / "plain.iso");
  // Cuts the file to 17 sectors: the primary descriptor is its last, and the terminator and the
  // root folder are gone.
  head.resize((kFirstDescriptorSector + 1) * kIsoSectorBytes);
  WriteBytes(lone, head);
  auto image = Open(lone);
  ASSERT_TRUE(image && image->IsOpen);
  // 16 to 270 inclusive is 255 sectors. They count as examined although the file ends after sector
  // 16.
  EXPECT_EQ(image->DescriptorCount, 255);
  EXPECT_EQ(image->FileSystemName, "ISO-9660");
  EXPECT_TRUE(image->GetRoot()->Damaged);  // its root lies beyond the file
}

TEST_F(IsoReaderTest, ViewsNamesAndDots) {
  auto image = Open(*dir / "boot.iso");
  ASSERT_TRUE(image->SelectView(velDiskImageIso::ViewIso9660));
  EXPECT_NE(Find(*image, u"A.TXT"), nullptr);  // "A.TXT;1"
  EXPECT_NE(Find(*image, u"AB"), nullptr);     // "AB.;1": no dot of an empty extension
  // 1 is the plain ISO tree, 2 Joliet and 3 Rock Ridge. Only the first has upper-case names, hence
  // the choice of SUB or sub below.
  for (std::int32_t view : {1, 2, 3}) {
    SCOPED_TRACE(view);
    ASSERT_TRUE(image->SelectView(view));
    velDiskImageFile& root = *image->GetRoot();
    EXPECT_EQ(root.IndexOf(u"."), -1);
    EXPECT_EQ(root.IndexOf(u".."), -1);
    velDiskImageFile* sub = root.FindChild(view == 1 ? u"SUB" : u"sub");
    ASSERT_NE(sub, nullptr);
    // Below the root the parent entry is kept and comes first, while "." is dropped everywhere.
    // Code that walks a folder has to expect it at index 0.
    EXPECT_EQ(sub->Items(0)->Name, u"..");
    EXPECT_EQ(sub->IndexOf(u"."), -1);
  }
  // The loop ended on view 3, and this names the selected view, not all the extensions found on
  // the image as FileSystemName does.
  EXPECT_EQ(image->GetFileSystemName(), "RockRidge filesystem");

  // Rock Ridge found through SP and ER alone (this writer records no RR entry);
  // without SP the same entries give no Rock Ridge view.
  auto rr = Open(*dir / "rr.iso");
  EXPECT_TRUE(rr->HasRockRidge);
  EXPECT_EQ(rr->View, velDiskImageIso::ViewRockRidge);
  EXPECT_NE(Find(*rr, u"a.txt"), nullptr);
  const auto bytes = ReadBytes(*dir / "rr.iso");
  const std::vector<std::uint8_t> sp = {'S', 'P', susp::SpSize, 1, susp::SpCheck1, susp::SpCheck2};
  // The entry is found by its bytes, so the test needs no knowledge of where the writer put the
  // root's first record.
  const auto at = std::search(bytes.begin(), bytes.end(), sp.begin(), sp.end());
  ASSERT_NE(at, bytes.end());
  const std::string noSp = Copy("rr.iso");
  // Only the two signature letters change. The entry keeps its length, so the entries behind it
  // can still be stepped through and the missing SP is the sole difference.
  Patch(noSp, at - bytes.begin() + susp::Signature, {'X', 'X'});
  auto plain = Open(noSp);
  EXPECT_FALSE(plain->HasRockRidge);
  EXPECT_EQ(plain->View, velDiskImageIso::ViewIso9660);
}

TEST_F(IsoReaderTest, DamageFlagsAndTruncatedData) {
  auto original = Open(*dir / "plain.iso");
  const velDiskImageFile* big = Find(*original, u"ZZ.BIN");
  const velDiskImageFile* empty = Find(*original, u"EMPTY.TXT");
  ASSERT_TRUE(big && empty);
  // The offsets of the directory records within the image, which hold for the copies as well
  // because these are byte for byte the same.
  const std::uint32_t bigRecord = big->RecordOffset, emptyRecord = empty->RecordOffset;
  const std::int64_t bigStart = big->FirstBlock * 2048;

  // Extent beyond the end: 1 and 2; an empty file is never damaged.
  const std::string beyond = Copy("plain.iso");
  // Extent 0x00100000 is block 1048576, 2 GiB into an image far smaller than that. Just the
  // little-endian half is patched, and the reader goes by it.
  Patch(beyond, bigRecord + dr::Extent, {0x00, 0x00, 0x10, 0x00});
  Patch(beyond, emptyRecord + dr::Extent, {0x00, 0x00, 0x10, 0x00});
  auto image = Open(beyond);
  // 3 is both bits together: the start lies beyond the end (1) and so does the end (2).
  EXPECT_EQ(Find(*image, u"ZZ.BIN")->DamageFlags, 3u);
  EXPECT_EQ(Find(*image, u"EMPTY.TXT")->DamageFlags, 0u);
  // Damage in a file also marks the folders above it.
  EXPECT_TRUE(image->GetRoot()->Damaged);

  // Truncated inside the data: 2, and copying keeps what lies in the file.
  const std::string cut = Copy("plain.iso");
  // Leaves 3 blocks and 10 bytes of the file, 6154 of its 10340.
  Truncate(cut, bigStart + 3 * 2048 + 10);
  image = Open(cut);
  velDiskImageFile* file = Find(*image, u"ZZ.BIN");
  EXPECT_EQ(file->DamageFlags, 2u);
  for (const Copied& c : CopyBothWays(*image, *file, *dir / "cut.out")) {
    // Copying reports failure even though the bytes that exist are delivered, so a caller must
    // look at the result and not at the output alone.
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.bytes.size(), 3u * 2048 + 10);
    EXPECT_EQ(c.chunks, std::vector<std::uint32_t>{3 * 2048 + 10});  // one run
  }
  // Starts at a value the check below doesn't accept, so the 1 must come from the command.
  int code = -1;
  CliCat(cut, "", "ZZ.BIN", &code);
  EXPECT_EQ(code, 1);
}

TEST_F(IsoReaderTest, BadRecordsAndLoopsEndInDamageNotHangs) {
  auto original = Open(*dir / "plain.iso");
  const velDiskImageFile* sub = Find(*original, u"SUB");
  const velDiskImageFile* inner = Find(*original, u"SUB\\INNER");
  ASSERT_TRUE(sub && inner);

  // A record length below the fixed part ends the block; the folder is damaged.
  const std::string longRecord = Copy("plain.iso");
  // 20 is less than the 33 bytes that come before the identifier, so this can't be a record. With
  // no usable length there is no way to find the next one in the block.
  Patch(longRecord, inner->RecordOffset + dr::Length, {20});
  auto image = Open(longRecord);
  ASSERT_TRUE(image->IsOpen);
  // The damage stays local: the folder is still listed, only the record that can't be read is
  // missing from it.
  EXPECT_NE(Find(*image, u"SUB"), nullptr);
  EXPECT_EQ(Find(*image, u"SUB\\INNER"), nullptr);
  EXPECT_TRUE(Find(*image, u"SUB")->Damaged);

  // A folder whose extent is its grandparent's (the root) is not entered again.
  const std::string loop = Copy("plain.iso");
  const std::uint32_t rootExtent = LE32(original->Primary.data() + vd::RootRecord + dr::Extent);
  // The little-endian half of the root's extent. Two bytes suffice while the root lies below block
  // 65536, as it does in this small image.
  std::vector<std::uint8_t> le = {std::uint8_t(rootExtent), std::uint8_t(rootExtent >> 8), 0, 0};
  // INNER now points at the root, which holds SUB, which holds INNER. Followed blindly, the path
  // would never end.
  Patch(loop, inner->RecordOffset + dr::Extent, le);
  image = Open(loop);
  ASSERT_TRUE(image->IsOpen);
  velDiskImageFile* looped = Find(*image, u"SUB\\INNER");
  ASSERT_NE(looped, nullptr);
  EXPECT_TRUE(looped->Damaged);
  EXPECT_LE(looped->Count(), 1);  // at most ".."
}

// Opening with a preferred view loads that view's tree only.
TEST_F(IsoReaderTest, PreferredViewLoadsThatViewOnly) {
  for (const char* view : {"iso9660", "rockridge", "joliet"}) {
    SCOPED_TRACE(view);
    auto iso = OpenIso(*dir / "boot.iso", view);
    ASSERT_NE(iso, nullptr);
    // A root that was not loaded is not marked as a folder, so the sum counts the loaded trees.
    const int loaded =
        int(iso->IsoRoot->IsFolder()) + int(iso->JolietRoot->IsFolder()) + int(iso->RockRidgeRoot->IsFolder());
    EXPECT_EQ(loaded, 1);
  }
}

TEST_F(IsoReaderTest, FileInTwoExtentsIsOneEntry) {
  // Splits ZZ.BIN (the last record of the root) into two records of one name:
  // 3 blocks with the multi-extent flag, then the rest.
  auto original = Open(*dir / "plain.iso");
  const velDiskImageFile* big = Find(*original, u"ZZ.BIN");
  const std::uint32_t offset = big->RecordOffset;
  const std::uint32_t size = std::uint32_t(big->Size), block = std::uint32_t(big->FirstBlock);
  const std::string path = Copy("plain.iso");
  auto bytes = ReadBytes(path);
  const std::uint8_t length = bytes[offset + dr::Length];
  // A zero length byte means no further record in this block. The second record is written over
  // that free space, so another record there would be destroyed.
  ASSERT_EQ(bytes[offset + length], 0) << "ZZ.BIN must be the last record of its block";
  std::vector<std::uint8_t> first(bytes.begin() + offset, bytes.begin() + offset + length);
  std::vector<std::uint8_t> second = first;
  // Writes both halves of a both-endian field, little-endian first, so that the two agree in the
  // new records.
  const auto put32 = [](std::vector<std::uint8_t>& r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    for (int i = 0; i < 4; ++i) r[at + 4 + std::size_t(i)] = std::uint8_t(v >> (8 * (3 - i)));
  };
  // The 10340 bytes are split into 6144 and 4196. The second record starts three blocks on,
  // exactly where the first part ends, so the data itself needn't move.
  put32(first, dr::DataLength, 3 * 2048);
  // The flag goes on the first record only: it says that more records of the same file follow, and
  // the last one must not have it.
  first[dr::Flags] |= dr::FlagMultiExtent;
  put32(second, dr::Extent, block + 3);
  put32(second, dr::DataLength, size - 3 * 2048);
  first.insert(first.end(), second.begin(), second.end());
  Patch(path, offset, first);
  auto image = Open(path);
  velDiskImageFile* file = Find(*image, u"ZZ.BIN");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size, std::int64_t(size));
  velDiskImageIso::Extent single{};
  EXPECT_EQ(image->ExtentsOf(*file, single).size(), 2u);
  for (const Copied& c : CopyBothWays(*image, *file, *dir / "two.out")) {
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(c.bytes == ReadText(*dir / "src/zz.bin"));
    // The two extents touch on the disc, yet they are reported as two runs of 6144 and 4196 bytes,
    // not joined into one.
    EXPECT_EQ(c.chunks, (std::vector<std::uint32_t>{3 * 2048, size - 3 * 2048}));  // one per extent
  }
  EXPECT_FALSE(file->Damaged);
}

// Small files are read through a window of the image kept while one extraction
// runs; the next extraction reads the file as it is then.
TEST_F(IsoReaderTest, EachExtractionReadsTheImageAfresh) {
  const std::string path = Copy("plain.iso");
  auto image = Open(path);
  const velDiskImageFile* a = Find(*image, u"A.TXT");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(image->ExtractAll(*dir / "afresh1", 0));
  EXPECT_EQ(ReadText(*dir / "afresh1/A.TXT"), "alpha\n");
  EXPECT_EQ(ReadText(*dir / "afresh1/ZZ.BIN"), ReadText(*dir / "src/zz.bin"));
  // Changes the first byte of A.TXT in the image while the same object stays open. A window kept
  // from the first extraction would yield "alpha" again.
  Patch(path, a->FirstBlock * 2048, {'A'});
  ASSERT_TRUE(image->ExtractAll(*dir / "afresh2", 0));
  EXPECT_EQ(ReadText(*dir / "afresh2/A.TXT"), "Alpha\n");
}

TEST_F(IsoReaderTest, CancelMarksTheViewIncomplete) {
  // Opens in the Joliet view, so the Rock Ridge tree is still unread when it is selected below.
  auto image = Open(*dir / "boot.iso");
  int stages = 0;
  image->OnLoadStage = [&](velDiskImage&, bool& abort, int stage, velDiskImageFile*) {
    // Cancels at the third folder stage, when part of the tree has been read.
    if (stage == StageFolders && ++stages == 3) abort = true;
  };
  bool reload = false;
  image->OnLoadBegin = [&](velDiskImage&, const std::string&, int, bool r) { reload = r; };
  // Selecting a view succeeds even when its loading is cancelled. Whether the tree is whole has to
  // be read from Aborted and Incomplete.
  ASSERT_TRUE(image->SelectView(velDiskImageIso::ViewRockRidge));
  EXPECT_TRUE(reload);
  EXPECT_TRUE(image->Aborted);
  EXPECT_TRUE(image->GetRoot()->Incomplete);
  // A cancelled load must still end as one, or the image would look busy from then on.
  EXPECT_FALSE(image->Loading);
  // A view once loaded, even partly, is not read again.
  stages = 0;
  ASSERT_TRUE(image->SelectView(velDiskImageIso::ViewRockRidge));
  // No stage is reported, so the partial tree is used as it stands.
  EXPECT_EQ(stages, 0);
}

}  // namespace
}  // namespace vel::test
