// Volumes made by mke2fs -d from one source tree, in each layout the reader must
// know (ext2 with 1 KiB blocks and block maps, ext3, ext4 with extents and
// metadata checksums, inline data, 32-bit descriptors, 64 KiB blocks), list and
// extract exactly as the tree holds them: names, bytes, holes, dates, links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ext/ExtLayout.h"
#include "tests/ext/ExtSupport.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBaseTime = 1500000000;

// Files of sizes around block edges (direct, indirect and double indirect blocks
// with 1 KiB blocks), names outside ASCII, a deep chain of folders, fast and slow
// links, a hard link, a FIFO, holes and small files that fit an inode; fixed times
// with nanoseconds, folders last.
void MakeSourceTree(const std::string& root) {
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"a.txt", 6},
      {"empty", 0},
      {"tiny", 40},
      {"inline tail.txt", 150},
      {"block.bin", 4096},
      {"block and a byte.bin", 4097},
      {"indirect.bin", 20000},
      {"double indirect.bin", 300000},
      {"Größe ünïcödé 日本.txt", 333},
  };
  fs::create_directories(root + "/empty folder");
  std::string deep = root + "/deep";
  for (int level = 1; level <= 12; ++level) deep += "/level " + std::to_string(level);
  fs::create_directories(deep);
  unsigned seed = 1;
  for (const auto& [name, size] : files) MakeFile(root + "/" + name, size, seed++);
  MakeFile(deep + "/leaf.txt", 1234, seed++);
  // Data, a hole of 1 MiB, data (a hole at the end is the 5 GiB file's test: mke2fs
  // -d with inline_data cuts it off).
  MakeFile(root + "/sparse", 5000, seed++);
  Run("dd if=" + Quote(root + "/a.txt") + " of=" + Quote(root + "/sparse") +
      " bs=1 seek=1053000 conv=notrunc status=none");
  fs::create_symlink("a.txt", root + "/fast link");
  fs::create_symlink("deep/level 1/level 2/level 3/level 4/level 5/level 6/level 7/leaf-that-is-not-there",
                     root + "/slow link");
  fs::create_symlink("deep", root + "/folder link");
  fs::create_hard_link(root + "/a.txt", root + "/deep/hard link to a.txt");
  Run("mkfifo " + Quote(root + "/fifo"));
  // Modes the umask would narrow (group and other write) and ones it leaves.
  fs::permissions(root + "/empty", fs::perms(0666));
  fs::permissions(root + "/block.bin", fs::perms(0600));
  fs::permissions(root + "/tiny", fs::perms(0755));
  std::vector<std::string> folders;
  std::int64_t step = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory() && !e.is_symlink()) {
      folders.push_back(e.path());
      continue;
    }
    ++step;
    SetTime(e.path(), kBaseTime + step * 86399, long(step * 12345678 % 1000000000));
  }
  std::sort(folders.rbegin(), folders.rend());
  for (const std::string& f : folders) SetTime(f, kBaseTime - 7 * 86400 - long(++step), 500000000);
}

struct Flavour {
  const char* name;
  const char* options;
  const char* fileSystem;
};

const Flavour kFlavours[] = {
    {"ext2 1 KiB blocks", "-t ext2 -b 1024 -I 128", "ext2"},
    {"ext3", "-t ext3 -b 2048", "ext3"},
    {"ext4", "-t ext4", "ext4"},
    {"ext4 inline data", "-t ext4 -O inline_data", "ext4"},
    {"ext4 32-bit, no metadata_csum", "-t ext4 -O ^64bit,^metadata_csum", "ext4"},
    {"ext4 64 KiB blocks", "-t ext4 -b 65536", "ext4"},
    // bigalloc with 1 KiB blocks: the first data block is 0, the superblock in block 1.
    {"ext4 bigalloc", "-t ext4 -b 1024 -O bigalloc -C 16384", "ext4"},
    {"ext4 meta_bg", "-t ext4 -b 1024 -O meta_bg,^resize_inode", "ext4"},
};

TEST(ExtTools, EveryLayoutExtractsLikeItsSource) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source";
  MakeSourceTree(source);
  const std::map<std::string, HostEntry> host = HostTree(source);
  for (const Flavour& f : kFlavours) {
    SCOPED_TRACE(f.name);
    const std::string image = dir / "volume.img", out = dir / "out";
    fs::remove_all(out);
    ASSERT_TRUE(MakeExt(image, "32M", f.options, source));
    int code = -1;
    const std::string fsck = Fsck(image, &code);
    ASSERT_EQ(code, 0) << fsck;

    auto volume = OpenExt(image);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->FileSystemName, f.fileSystem);
    EXPECT_TRUE(volume->Problems().empty()) << volume->Problems().front().Text();
    EXPECT_FALSE(volume->GetRoot()->Damaged);
    ASSERT_NE(FindPath(*volume, "lost+found"), nullptr);
    EXPECT_EQ(volume->InodeOf(*FindPath(*volume, "tiny"))->Modified.Seconds, host.at("tiny").mtime);
    EXPECT_EQ(FindPath(*volume, "fast link")->LinkTarget(), std::string("a.txt"));
    EXPECT_EQ(FindPath(*volume, "a.txt")->Mode, host.at("a.txt").mode);

    ASSERT_TRUE(test::Run(std::string(VELLICOR_CLI) + " x " + Quote(image) + " " + Quote(out) + " >/dev/null"));
    std::map<std::string, HostEntry> extracted = HostTree(out);
    extracted.erase("lost+found");
    EXPECT_EQ(extracted.size(), host.size());
    for (const auto& [path, want] : host) {
      SCOPED_TRACE(path);
      const auto it = extracted.find(path);
      ASSERT_NE(it, extracted.end());
      const HostEntry& got = it->second;
      // FIFOs are listed, never written as one: their place holds an empty file.
      EXPECT_EQ(got.kind, want.kind == 'p' ? '-' : want.kind);
      EXPECT_EQ(got.target, want.target);
      if (want.kind == 'd') {
        EXPECT_EQ(got.mtime, want.mtime);
      }
      if (want.kind == '-') {
        EXPECT_EQ(got.mtime, want.mtime);
        EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(ReadBytes(out + "/" + path), ReadBytes(source + "/" + path));
      }
    }
    // The holes stay holes.
    struct stat st {};
    ::stat((out + "/sparse").c_str(), &st);
    EXPECT_LT(st.st_blocks * 512, 200000);
  }
}

// debugfs pads inline files to 60 bytes when it dumps them, so the comparison
// takes volumes without inline data.
TEST(ExtTools, ExtractionMatchesDebugfsRdump) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  MakeSourceTree(source);
  fs::remove(source + "/fifo");
  for (const char* options : {"-t ext4", "-t ext2 -b 1024"}) {
    SCOPED_TRACE(options);
    fs::remove_all(dir / "rdump");
    fs::remove_all(dir / "ours");
    fs::create_directories(dir / "rdump");
    ASSERT_TRUE(MakeExt(image, "16M", options, source));
    Debugfs(image, "rdump / " + dir / "rdump");  // debugfs takes no quotes; the path has no spaces
    ASSERT_TRUE(
        test::Run(std::string(VELLICOR_CLI) + " x " + Quote(image) + " " + Quote(dir / "ours") + " >/dev/null"));
    int code = -1;
    const std::string diff =
        Capture("diff -r --no-dereference " + Quote(dir / "rdump") + " " + Quote(dir / "ours") + " 2>&1", &code);
    EXPECT_EQ(code, 0) << diff;
  }
}

// Inode times are signed 32-bit seconds, with two more bits and the nanoseconds in
// an extra word where the inode has room for it.
TEST(ExtTools, TimesKeepNanosecondsAndTheEpochBits) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  fs::create_directories(source);
  struct Case {
    const char* name;
    const char* mtime;
    std::uint32_t extra;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
  };
  const Case cases[] = {
      {"plain", "@1500000000", 123456789u << 2, 0x59682F00, 123456789},
      {"past-2106", "@268435456", (999999999u << 2) | 1, 0x10000000 + (std::int64_t(1) << 32), 999999999},
      {"before-1970", "@4026531840", 0, std::int64_t(std::int32_t(0xF0000000u)), 0},
  };
  for (const Case& c : cases) WriteText(source + "/" + c.name, c.name);
  ASSERT_TRUE(MakeExt(image, "8M", "-t ext4 -I 256", source));
  for (const Case& c : cases) {
    ASSERT_TRUE(test::Run(Quote(SystemTool("debugfs")) + " -w -R " +
                          Quote(std::string("sif /") + c.name + " mtime " + c.mtime) + " " + Quote(image) +
                          " >/dev/null 2>&1"));
    ASSERT_TRUE(test::Run(Quote(SystemTool("debugfs")) + " -w -R " +
                          Quote(std::string("sif /") + c.name + " mtime_extra " + std::to_string(c.extra)) + " " +
                          Quote(image) + " >/dev/null 2>&1"));
  }
  auto volume = OpenExt(image);
  ASSERT_TRUE(volume);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velDiskImageFile* e = FindPath(*volume, c.name);
    ASSERT_NE(e, nullptr);
    const ExtInode inode = *volume->InodeOf(*e);
    EXPECT_EQ(inode.Modified.Seconds, c.seconds);
    EXPECT_EQ(inode.Modified.Nanoseconds, c.nanoseconds);
    EXPECT_NEAR(e->Modified(), *UnixToLocalDateTime(c.seconds) + c.nanoseconds / 86400e9, 1e-9);
  }
}

// An extent marked uninitialised (allocated by fallocate, never written) reads as
// zeros, whatever its blocks hold, and is no damage.
TEST(ExtTools, UninitialisedExtentReadsAsZeros) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  fs::create_directories(source);
  MakeFile(source + "/written.bin", 8192, 7);
  MakeFile(source + "/other.bin", 3000, 8);
  ASSERT_TRUE(MakeExt(image, "8M", "-t ext4 -O ^metadata_csum", source));
  const std::int64_t record = InodeRecordOffset(image, InodeOfPath(image, "written.bin"));
  // The first extent of the root in the inode: its length, with bit 15 set.
  const std::int64_t length = record + std::int64_t(ext::inode::Block + ext::extent::HeaderSize + ext::extent::Length);
  const std::vector<std::uint8_t> bytes = ReadBytes(image);
  const std::uint16_t blocks = std::uint16_t(bytes[std::size_t(length)] | (bytes[std::size_t(length) + 1] << 8));
  ASSERT_GT(blocks, 0);
  const std::uint16_t marked = std::uint16_t(blocks + ext::extent::MaxInitLength);
  Patch(image, length, {std::uint8_t(marked), std::uint8_t(marked >> 8)});
  auto volume = OpenExt(image);
  ASSERT_TRUE(volume);
  velDiskImageFile* written = FindPath(*volume, "written.bin");
  ASSERT_NE(written, nullptr);
  EXPECT_FALSE(written->Damaged) << volume->DamageReason(*written);
  bool ok = false;
  EXPECT_EQ(ExtractBytes(*volume, *written, &ok), std::vector<std::uint8_t>(8192, 0));
  EXPECT_TRUE(ok);
  EXPECT_EQ(ExtractBytes(*volume, *FindPath(*volume, "other.bin")), ReadBytes(source + "/other.bin"));
}

// Device nodes are listed with their mode and extracted as empty files: no
// device is ever made, and no data read through one.
TEST(ExtTools, DeviceNodesAreListedNotMade) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes for the source tree needs root";
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img", out = dir / "out";
  fs::create_directories(source);
  ASSERT_TRUE(test::Run("mknod " + Quote(source + "/null") + " c 1 3 && mknod " + Quote(source + "/disk") +
                        " b 7 0 && chmod 0600 " + Quote(source + "/disk")));
  ASSERT_TRUE(MakeExt(image, "8M", "-t ext4", source));
  auto volume = OpenExt(image);
  ASSERT_TRUE(volume);
  for (const char* name : {"null", "disk"}) {
    SCOPED_TRACE(name);
    velDiskImageFile* e = FindPath(*volume, name);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->IsFolder() || e->IsLink() || e->Damaged);
    EXPECT_EQ(e->Size, 0);
    bool ok = false;
    EXPECT_TRUE(ExtractBytes(*volume, *e, &ok).empty());
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(FindPath(*volume, "disk")->Mode, 0600u);
  ASSERT_TRUE(test::Run(std::string(VELLICOR_CLI) + " x " + Quote(image) + " " + Quote(out) + " >/dev/null"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "/null")));
  EXPECT_EQ(fs::file_size(out + "/null"), 0u);
}

// Inside a virtual machine's disk (qcow2 by qemu-img): the container's disk is read
// through its byte source, holes and all.
TEST(ExtTools, OpensInsideAQcow2Disk) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  if (SystemTool("qemu-img").empty()) GTEST_SKIP() << "qemu-img is not installed";
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img", disk = dir / "disk.qcow2";
  MakeSourceTree(source);
  ASSERT_TRUE(MakeExt(image, "16M", "-t ext4", source));
  ASSERT_TRUE(test::Run(Quote(SystemTool("qemu-img")) + " convert -O qcow2 " + Quote(image) + " " + Quote(disk)));
  auto volume = OpenExt(disk);
  ASSERT_TRUE(volume);
  EXPECT_FALSE(volume->GetRoot()->Damaged);
  for (const char* path : {"double indirect.bin", "sparse", "deep/hard link to a.txt"}) {
    SCOPED_TRACE(path);
    velDiskImageFile* e = FindPath(*volume, path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ExtractBytes(*volume, *e), ReadBytes(source + "/" + path));
  }
}

// e2fsck -D turns the big folder into a hashed one: its leaves hold every name.
TEST(ExtTools, TwoThousandFilesInAHashedFolder) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  fs::create_directories(source + "/many");
  for (int i = 0; i < 2000; ++i) WriteText(source + "/many/file number " + std::to_string(i), std::to_string(i));
  ASSERT_TRUE(MakeExt(image, "32M", "-t ext4", source));
  Capture(Quote(SystemTool("e2fsck")) + " -fyD " + Quote(image) + " 2>&1");
  ASSERT_NE(Debugfs(image, "stat /many").find("Flags: 0x81000"), std::string::npos) << "not hashed";
  auto volume = OpenExt(image);
  ASSERT_TRUE(volume);
  velDiskImageFile* many = FindPath(*volume, "many");
  ASSERT_NE(many, nullptr);
  EXPECT_FALSE(many->Damaged) << volume->DamageReason(*many);
  ASSERT_EQ(many->Count(), 2000);
  velDiskImageFile* one = FindPath(*volume, "many/file number 1234");
  ASSERT_NE(one, nullptr);
  const std::vector<std::uint8_t> bytes = ExtractBytes(*volume, *one);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1234");

  // A damaged index costs no name: the leaves are read in block order.
  const std::string text = Debugfs(image, "bmap /many 0");
  const std::int64_t rootBlock = std::stoll(text);
  const std::int64_t blockSize = 1024 << (ReadBytes(image)[1024 + ext::sb::LogBlockSize]);
  Patch(image, rootBlock * blockSize + std::int64_t(ext::dx::RootInfo) + 8 + 4 + 4, {0x5A, 0x5A});
  int code = -1;
  Fsck(image, &code);
  EXPECT_NE(code, 0);
  volume = OpenExt(image);
  ASSERT_TRUE(volume);
  many = FindPath(*volume, "many");
  EXPECT_EQ(many->Count(), 2000);
  EXPECT_NE(std::string(volume->DamageReason(*many)).find("index block"), std::string::npos)
      << volume->DamageReason(*many);
}

// A 5 GiB file of one written block in a 64 MiB volume: listed at its size,
// extracted without the target growing past what it holds.
TEST(ExtTools, FiveGigabyteSparseFileStaysSparse) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img", out = dir / "out";
  fs::create_directories(source);
  ASSERT_TRUE(test::Run("printf middle | dd of=" + Quote(source + "/huge") +
                        " bs=1 seek=3000000000 status=none && truncate -s 5G " + Quote(source + "/huge")));
  for (const char* options : {"-t ext4", "-t ext2 -b 4096"}) {
    SCOPED_TRACE(options);
    fs::remove_all(out);
    ASSERT_TRUE(MakeExt(image, "64M", options, source));
    auto volume = OpenExt(image);
    ASSERT_TRUE(volume);
    velDiskImageFile* huge = FindPath(*volume, "huge");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->Size, std::int64_t(5) << 30);
    EXPECT_FALSE(huge->Damaged) << volume->DamageReason(*huge);
    ASSERT_TRUE(test::Run(std::string(VELLICOR_CLI) + " x " + Quote(image) + " " + Quote(out) + " >/dev/null"));
    struct stat st {};
    ASSERT_EQ(::stat((out + "/huge").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, std::int64_t(5) << 30);
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
    EXPECT_TRUE(
        test::Run("test \"$(dd if=" + Quote(out + "/huge") + " bs=1 skip=3000000000 count=6 status=none)\" = middle"));
  }
}

}  // namespace
}  // namespace vel::test
