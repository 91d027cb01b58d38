// Volumes made by mkfs.exfat and filled through exfat-fuse list, extract and date
// every file as the source tree holds it; a volume opens inside an MBR or GPT
// partition; a 5 GB sparse file reads back without the image growing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "common/ByteReader.h"
#include "tests/exfat/ExfatSupport.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// A host file of size bytes of a pattern that differs from file to file.
void MakeFile(const std::string& path, std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = std::uint8_t(x >> 16);
  }
  WriteBytes(path, bytes);
}

void SetTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Names exFAT holds that FAT 8.3 and plain ASCII do not (accents, CJK, a surrogate
// pair, 255 units), empty files and folders, files of one cluster and one byte
// more, a folder of many clusters, folders 24 deep; times of several decades with
// hundredths, set on folders after their content.
void MakeSourceTree(const std::string& root) {
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"Größe – ünïcödé.txt", 300},
      {"日本語のファイル名.txt", 5000},
      {"emoji 😀 name.txt", 17},
      {std::string(251, 'a') + ".txt", 42},
      {"empty.txt", 0},
      {"one cluster.bin", 4096},
      {"one cluster and a byte.bin", 4097},
      {"frag/fragmented.bin", 300000},
      {"many/readme", 10},
  };
  fs::create_directories(root + "/frag");
  fs::create_directories(root + "/many");
  fs::create_directories(root + "/empty folder");
  unsigned seed = 1;
  for (const auto& [name, size] : files) MakeFile(root + "/" + name, size, seed++);
  for (int i = 0; i < 120; ++i)
    MakeFile(root + "/many/file number " + std::to_string(i) + ".dat", std::size_t(i * 7), seed++);
  std::string deep = root + "/deep";
  for (int level = 1; level <= 24; ++level) deep += "/level " + std::to_string(level);
  fs::create_directories(deep);
  MakeFile(deep + "/leaf.txt", 1234, seed++);
  // Times from 1985 to 2095, with hundredths; folders last, deepest first.
  std::vector<std::string> folders;
  std::int64_t step = 0;
  const auto next = [&] { return 489000000 + (++step * 97531357) % 3500000000; };
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory()) {
      folders.push_back(e.path());
      continue;
    }
    const std::int64_t t = next();
    SetTime(e.path(), t, (t % 100) * 10000000L);
  }
  std::sort(folders.rbegin(), folders.rend());
  for (const std::string& f : folders) SetTime(f, next(), 0);
}

struct HostEntry {
  bool isDir = false;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
};

std::map<std::string, HostEntry> HostTree(const std::string& root) {
  std::map<std::string, HostEntry> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    tree[fs::relative(e.path(), root).string()] = {S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : st.st_size,
                                                   st.st_mtime};
  }
  return tree;
}

std::string UtcText(std::int64_t seconds) {
  const std::time_t t = seconds;
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// The tree written in two mounts: the fragmented file and half the tree by a
// daemon east of UTC (+05:30), the rest by one west of it (-08:00), so both signs
// of the UTC offset are stored. Fillers freed before the fragmented file is
// written leave it holes to be laid in.
bool FillVolume(const std::string& image, const std::string& source, std::string& skip) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(source)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  {
    FuseVolume east(image, "Asia/Kolkata");
    if (!east.Mounted()) {
      skip = east.Problem();
      return false;
    }
    if (!east.Shell("mkdir scratch frag && for i in $(seq 10 29); do head -c 12288 /dev/zero > scratch/$i; done && "
                    "rm scratch/*[13579] && cp -p " +
                    Quote(source + "/frag/fragmented.bin") + " frag/ && rm -r scratch"))
      return false;
    for (std::size_t i = 0; i < names.size() / 2; ++i)
      if (!east.Shell("cp -a -n " + Quote(source + "/" + names[i]) + " .")) return false;
  }
  FuseVolume west(image, "America/Los_Angeles");
  if (!west.Mounted()) {
    skip = west.Problem();
    return false;
  }
  for (std::size_t i = names.size() / 2; i < names.size(); ++i)
    if (!west.Shell("cp -a -n " + Quote(source + "/" + names[i]) + " .")) return false;
  return true;
}

TEST(ExfatTools, FuseTreeListsExtractsAndDatesLikeItsSource) {
  if (const std::string reason = FuseUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string source = dir / "source", image = dir / "volume.img";
  MakeSourceTree(source);
  ASSERT_TRUE(MakeExfat(image, 64 << 20, "Unicode ü"));
  std::string skip;
  const bool filled = FillVolume(image, source, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(filled);
  if (const std::string fsck = FindTool("fsck.exfat"); !fsck.empty()) {
    EXPECT_TRUE(test::Run(Quote(fsck) + " -n " + Quote(image)));
  }

  const std::map<std::string, HostEntry> host = HostTree(source);
  ASSERT_GT(host.size(), 150u);

  // The listing, in UTC: names, kinds, sizes and the instants the source holds.
  int code = -1;
  const std::string json = Capture("TZ=UTC " + std::string(VELLICOR_CLI) + " ls -R --json " + Quote(image), &code);
  EXPECT_EQ(code, 0);
  std::map<std::string, std::map<std::string, std::string>> listed;
  for (auto& e : ParseListingEntries(json)) listed[e["path"]] = e;
  EXPECT_EQ(listed.size(), host.size());
  for (const auto& [path, want] : host) {
    SCOPED_TRACE(path);
    const auto it = listed.find(path);
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->second.at("is_dir"), want.isDir ? "true" : "false");
    EXPECT_EQ(std::stoll(it->second.at("size")), want.size);
    EXPECT_EQ(it->second.at("modified"), UtcText(want.mtime));
    EXPECT_EQ(it->second.at("damaged"), "false");
  }
  EXPECT_NE(json.find("\"volume_label\": \"Unicode ü\""), std::string::npos) << json.substr(0, 300);

  // Extraction: every file byte for byte, files and folders with their dates.
  const std::string out = dir / "out";
  ASSERT_TRUE(test::Run(std::string(VELLICOR_CLI) + " x " + Quote(image) + " " + Quote(out)));
  const std::map<std::string, HostEntry> extracted = HostTree(out);
  EXPECT_EQ(extracted.size(), host.size());
  for (const auto& [path, want] : host) {
    SCOPED_TRACE(path);
    const auto it = extracted.find(path);
    ASSERT_NE(it, extracted.end());
    EXPECT_EQ(it->second.mtime, want.mtime);
    if (!want.isDir) {
      EXPECT_EQ(ReadBytes(out + "/" + path), ReadBytes(source + "/" + path));
    }
  }

  // The fragmented file really lies in pieces along a FAT chain.
  auto volume = OpenExfat(image);
  ASSERT_TRUE(volume);
  velDiskImageFile* fragmented = FindPath(*volume, "frag/fragmented.bin");
  ASSERT_NE(fragmented, nullptr);
  EXPECT_FALSE(volume->StreamOf(*fragmented).NoFatChain);
  bool jumps = false;
  for (std::int64_t c = fragmented->FirstBlock, n; (n = volume->NextCluster(c)) != exfat::fat::EndOfChain && n > 0;
       c = n)
    jumps = jumps || n != c + 1;
  EXPECT_TRUE(jumps);
  EXPECT_TRUE(volume->Problems().empty());
}

// Counts what ExtractToStream gives and checks it against the expected head bytes
// followed by zeros, without holding 5 GB.
class CheckingStream : public velOutputStream {
public:
  explicit CheckingStream(std::vector<std::uint8_t> head) : m_head(std::move(head)) {}
  bool Write(const void* data, std::size_t size) override {
    static const std::vector<std::uint8_t> kZeros(1 << 20, 0);
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < size;) {
      if (Total < m_head.size()) {
        Mismatches += p[done] != m_head[std::size_t(Total)];
        ++done, ++Total;
        continue;
      }
      const std::size_t n = std::min(size - done, kZeros.size());
      Mismatches += std::memcmp(p + done, kZeros.data(), n) != 0;
      done += n, Total += n;
    }
    return true;
  }
  std::uint64_t Total = 0;
  std::uint64_t Mismatches = 0;

private:
  std::vector<std::uint8_t> m_head;
};

TEST(ExfatTools, SparseFiveGigabyteFileReadsBackAndTheImageStaysSparse) {
  if (const std::string reason = FuseUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  const std::string fallocate = FindTool("fallocate");
  if (fallocate.empty()) GTEST_SKIP() << "fallocate (util-linux) is not installed";
  TempDir dir;
  const std::string image = dir / "sparse.img", head = dir / "head.bin";
  constexpr std::int64_t kFiveGb = std::int64_t(5) << 30;
  ASSERT_TRUE(MakeExfat(image, std::int64_t(6) << 30, "SPARSE"));
  MakeFile(head, 10000, 7);
  {
    FuseVolume volume(image);
    if (!volume.Mounted()) GTEST_SKIP() << volume.Problem();
    // exfat-fuse writes the zeros of a grown file; the holes are dug again below.
    ASSERT_TRUE(volume.Shell("truncate -s " + std::to_string(kFiveGb) + " big.bin && dd if=" + Quote(head) +
                             " of=big.bin conv=notrunc status=none"));
  }
  ASSERT_TRUE(test::Run(Quote(fallocate) + " --dig-holes " + Quote(image)));
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_LT(std::int64_t(st.st_blocks) * 512, std::int64_t(64) << 20);

  auto volume = OpenExfat(image);
  ASSERT_TRUE(volume);
  velDiskImageFile* big = FindPath(*volume, "big.bin");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Size, kFiveGb);
  EXPECT_FALSE(volume->GetRoot()->Damaged);
  CheckingStream stream(ReadBytes(head));
  EXPECT_TRUE(volume->ExtractToStream(*big, stream));
  EXPECT_EQ(stream.Total, std::uint64_t(kFiveGb));
  EXPECT_EQ(stream.Mismatches, 0u);
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_LT(std::int64_t(st.st_blocks) * 512, std::int64_t(64) << 20);
}

struct PartitionCase {
  const char* name;
  const char* table;  // sfdisk script
};

// Type 0x07 is NTFS or exFAT, the GPT type is plain basic data: the volume is known by content.
const PartitionCase kPartitionCases[] = {
    {"mbr_type_07", "label: dos\n2048,131072,7\n"},
    {"gpt_basic_data", "label: gpt\n2048,131072,EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"},
};

class ExfatPartitionTest : public testing::TestWithParam<PartitionCase> {};

TEST_P(ExfatPartitionTest, VolumeInPartitionOpens) {
  if (const std::string reason = MkfsUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  const std::string sfdisk = FindTool("sfdisk");
  if (sfdisk.empty()) GTEST_SKIP() << "sfdisk is not installed";
  TempDir dir;
  const std::string volume = dir / "volume.img", disk = dir / "disk.img";
  ASSERT_TRUE(MakeExfat(volume, 64 << 20, "INPART"));
  WriteBytes(disk, {});
  ASSERT_EQ(::truncate(disk.c_str(), 80 << 20), 0);
  WriteText(dir / "table", GetParam().table);
  ASSERT_TRUE(test::Run(Quote(sfdisk) + " -q " + Quote(disk) + " < " + Quote(dir / "table")));
  ASSERT_TRUE(
      test::Run("dd if=" + Quote(volume) + " of=" + Quote(disk) + " bs=1M seek=1 conv=notrunc,sparse status=none"));

  auto image = OpenExfat(disk);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->CurrentPartition, 1);
  EXPECT_EQ(image->DataOffset, 1 << 20);
  EXPECT_EQ(image->VolumeLabel, "INPART");
  ASSERT_EQ(image->Partitions.size(), 1u);
  EXPECT_EQ(image->Partitions[0].FileSystem, "exFAT");
  EXPECT_FALSE(image->GetRoot()->Damaged);
  int code = -1;
  const std::string info = Capture(std::string(VELLICOR_CLI) + " info " + Quote(disk) + " --partition 1", &code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_NE(info.find("File system: exFAT"), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(Tables, ExfatPartitionTest, testing::ValuesIn(kPartitionCases),
                         [](const testing::TestParamInfo<PartitionCase>& p) { return std::string(p.param.name); });

// A capture of a loop device holding an exFAT volume opens as that volume.
TEST(ExfatTools, CaptureOfALoopDeviceOpens) {
  if (const std::string reason = FuseUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
  TempDir dir;
  const std::string volume = dir / "stick.img", captured = dir / "captured.img";
  ASSERT_TRUE(MakeExfat(volume, 16 << 20, "STICK"));
  int code = -1;
  const std::string device =
      TrimEnd(Capture(Quote(FindTool("losetup")) + " --find --show " + Quote(volume) + " 2>/dev/null", &code));
  if (code != 0 || device.empty()) GTEST_SKIP() << "no loop device could be set up";
  const std::string out =
      Capture(std::string(VELLICOR_CLI) + " capture " + Quote(device) + " " + Quote(captured) + " --quiet 2>&1", &code);
  Capture(Quote(FindTool("losetup")) + " -d " + Quote(device));
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(ReadBytes(captured), ReadBytes(volume));
  auto image = OpenExfat(captured);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->VolumeLabel, "STICK");
  EXPECT_FALSE(image->GetRoot()->Damaged);
}

}  // namespace
}  // namespace vel::test
