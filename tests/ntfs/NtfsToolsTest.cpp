// A volume made by mkntfs and filled through ntfs-3g (a compressed folder, a
// sparse file over 4 GiB, named streams, Interix and reparse-point links, a
// junction, hard links, DOS names, Unicode names and case twins, 2,000 files in
// one folder) lists and extracts as ntfs-3g reads it back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "common/Text.h"
#include "image/FileFormats.h"
#include "tests/ntfs/NtfsSupport.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using namespace ntfs;

// $REPARSE_POINT data of a relative symbolic link, and of a junction.
std::string SymlinkReparseHex(const std::u16string& target) {
  std::vector<std::uint8_t> b;
  auto le16 = [&](std::size_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto name = [&](const std::u16string& s) {
    for (char16_t c : s) le16(c);
  };
  const std::size_t bytes = target.size() * 2;
  b = {0x0C, 0x00, 0x00, 0xA0};
  le16(12 + 2 * bytes);
  le16(0);
  le16(0), le16(bytes), le16(bytes), le16(bytes);
  b.insert(b.end(), {1, 0, 0, 0});
  name(target), name(target);
  std::string hex = "0x";
  for (std::uint8_t v : b) hex += "0123456789abcdef"[v >> 4], hex += "0123456789abcdef"[v & 15];
  return hex;
}

std::string JunctionReparseHex(const std::u16string& substitute, const std::u16string& print) {
  std::vector<std::uint8_t> b;
  auto le16 = [&](std::size_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  const std::size_t s = substitute.size() * 2, p = print.size() * 2;
  b = {0x03, 0x00, 0x00, 0xA0};
  le16(8 + s + p + 4);
  le16(0);
  le16(0), le16(s), le16(s + 2), le16(p);
  for (char16_t c : substitute) le16(c);
  le16(0);
  for (char16_t c : print) le16(c);
  le16(0);
  std::string hex = "0x";
  for (std::uint8_t v : b) hex += "0123456789abcdef"[v >> 4], hex += "0123456789abcdef"[v & 15];
  return hex;
}

class NtfsTools : public testing::Test {
protected:
  static void SetUpTestSuite() {
    s_skip = NtfsMountUnavailableReason();
    if (!s_skip.empty()) return;
    s_dir = new TempDir;
    s_image = *s_dir / "filled.img";
    if (!MakeNtfs(s_image, 96 << 20, "Filled")) {
      s_skip = "mkntfs failed";
      return;
    }
    NtfsMount m(s_image);
    if (!m.Mounted()) {
      s_skip = m.Problem();
      return;
    }
    const bool ok =
        m.Shell("mkdir comp big sub && setfattr -h -v 0x00000810 -n system.ntfs_attrib_be comp") &&
        m.Shell("for i in $(seq 1 4000); do echo \"line $i of text that compresses well\"; done > comp/text.txt") &&
        m.Shell("head -c 300000 /dev/urandom > comp/random.bin && echo small > comp/small.txt") &&
        // Holes: 5 GiB, a few bytes at 1 MB and at the end.
        m.Shell(
            "truncate -s 5G sparse.bin && printf abc | dd of=sparse.bin bs=1 seek=1000000 conv=notrunc "
            "status=none && echo tail >> sparse.bin") &&
        m.Shell(
            "echo data > s.txt && setfattr -n user.alt -v 'stream data' s.txt && head -c 20000 /dev/urandom "
            "> big.stream && setfattr -n user.big -v 0x$(xxd -p big.stream | tr -d '\\n') s.txt && "
            "rm big.stream") &&
        m.Shell("cd big && for i in $(seq 1 2000); do echo $i > file_$i.txt; done") &&
        m.Shell("echo A > Case && echo b > case && echo u > 'Grüße €.txt' && echo j > '日本語.txt'") &&
        m.Shell(
            "echo long > 'A long file name.text' && setfattr -n system.ntfs_dos_name -v 'ALONGF~1.TEX' "
            "'A long file name.text'") &&
        m.Shell("echo linked > sub/one.txt && ln sub/one.txt two.txt && ln -s ../s.txt sub/rel") &&
        m.Shell("echo t > target.txt && touch winlink && setfattr -n system.ntfs_reparse_data -v " +
                SymlinkReparseHex(u"target.txt") + " winlink") &&
        m.Shell("mkdir junction && setfattr -n system.ntfs_reparse_data -v " +
                JunctionReparseHex(u"\\??\\C:\\Windows", u"C:\\Windows") + " junction") &&
        m.Shell("echo x > other && setfattr -n system.ntfs_reparse_data -v 0x130000800400000001020304 other") &&
        m.Shell("echo hidden > attrs.txt && setfattr -n system.ntfs_attrib_be -v 0x00000023 attrs.txt") &&
        m.Shell("touch -d '2001-02-03 04:05:06.7' s.txt && touch -d '1999-12-31 23:59:58' big/file_7.txt");
    m.Close();
    if (!ok) s_skip = "filling the volume through ntfs-3g failed";
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    if (!s_skip.empty()) GTEST_SKIP() << s_skip;
  }
  static std::string s_skip;
  static TempDir* s_dir;
  static std::string s_image;
};

std::string NtfsTools::s_skip;
TempDir* NtfsTools::s_dir = nullptr;
std::string NtfsTools::s_image;

std::map<std::string, std::string> Streams(const std::string& path) {
  std::map<std::string, std::string> out;
  char names[4096];
  const ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1) {
    const std::string name = names + at;
    if (name.rfind("user.", 0) != 0) continue;
    std::string value(65536, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(std::size_t(std::max<ssize_t>(0, size)));
    out[name.substr(5)] = value;
  }
  return out;
}

// Every file, folder and link ntfs-3g shows (reparse points it cannot show aside)
// is extracted with its bytes, its date to the second and its link target; every
// named stream becomes "name:stream" with the stream's bytes.
TEST_F(NtfsTools, ExtractsLikeNtfs3gReadsIt) {
  TempDir out;
  auto ntfs = OpenNtfs(s_image);
  ASSERT_TRUE(ntfs);
  EXPECT_FALSE(ntfs->GetRoot()->Damaged) << (ntfs->Problems().empty() ? "" : ntfs->Problems()[0].Text());
  ASSERT_TRUE(ntfs->ExtractAll(out.Path(), PreserveDates));
  NtfsMount m(s_image, "ro");
  ASSERT_TRUE(m.Mounted()) << m.Problem();
  int files = 0, streams = 0, links = 0;
  for (auto it = fs::recursive_directory_iterator(m.Path()); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(m.Path()).string();
    if (rel == "winlink" || rel == "junction" || rel == "other") continue;
    SCOPED_TRACE(rel);
    const fs::path copy = fs::path(out.Path()) / rel;
    const fs::file_status st = it->symlink_status();
    ASSERT_TRUE(fs::exists(fs::symlink_status(copy)));
    if (fs::is_symlink(st)) {
      ASSERT_TRUE(fs::is_symlink(fs::symlink_status(copy)));
      EXPECT_EQ(fs::read_symlink(copy), fs::read_symlink(it->path()));
      ++links;
      continue;
    }
    if (fs::is_directory(st)) continue;
    ++files;
    if (fs::file_size(it->path()) < (64 << 20)) {
      EXPECT_EQ(ReadBytes(copy.string()), ReadBytes(it->path().string()));
    } else {
      // The huge sparse file: where its bytes are, and its end.
      const std::int64_t size = std::int64_t(fs::file_size(it->path()));
      for (const std::int64_t at : {std::int64_t(0), std::int64_t(990000), size - 4096})
        EXPECT_EQ(ReadAt(copy.string(), at, 20000), ReadAt(it->path().string(), at, 20000)) << at;
    }
    struct stat a {
    }, b{};
    ::stat(it->path().c_str(), &a);
    ::stat(copy.c_str(), &b);
    EXPECT_EQ(a.st_mtime, b.st_mtime);
    for (const auto& [name, value] : Streams(it->path().string())) {
      ++streams;
      const std::vector<std::uint8_t> bytes = ReadBytes(copy.string() + ":" + name);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), value) << name;
    }
  }
  EXPECT_EQ(files, 2000 + 14);
  EXPECT_EQ(streams, 2);
  EXPECT_EQ(links, 1);
  // The 5 GiB file stays sparse: its blocks are a few clusters, not gigabytes.
  struct stat sparse {};
  ASSERT_EQ(::stat((out / "sparse.bin").c_str(), &sparse), 0);
  EXPECT_EQ(std::uint64_t(sparse.st_size), fs::file_size(m / "sparse.bin"));
  EXPECT_GE(sparse.st_size, std::int64_t(5) << 30);
  EXPECT_LT(std::int64_t(sparse.st_blocks) * 512, std::int64_t(1) << 20);
}

// Links, reparse points ntfs-3g does not show, hard links at both names, case
// twins, DOS names in their own view, attributes and compression.
TEST_F(NtfsTools, NamesLinksAndAttributes) {
  auto ntfs = OpenNtfs(s_image);
  ASSERT_TRUE(ntfs);
  velDiskImageFile& root = *ntfs->GetRoot();
  struct Link {
    const char* path;
    const char* target;
  } links[] = {{"winlink", "target.txt"}, {"junction", "C:/Windows"}, {"sub/rel", "../s.txt"}};
  for (const Link& l : links) {
    SCOPED_TRACE(l.path);
    velDiskImageFile* e = FindPath(*ntfs, l.path);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->LinkTarget().str(), l.target);
  }
  // Another kind of reparse point is listed as the file it is.
  velDiskImageFile* other = FindPath(*ntfs, "other");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->IsLink());
  EXPECT_TRUE(ntfs->FileAttributesOf(*other) & fileattr::ReparsePoint);
  // Hard links: one record, a name in each folder, the same bytes.
  velDiskImageFile* one = FindPath(*ntfs, "sub/one.txt");
  velDiskImageFile* two = FindPath(*ntfs, "two.txt");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(ntfs->InfoOf(*one)->Record, ntfs->InfoOf(*two)->Record);
  EXPECT_EQ(ExtractBytes(*ntfs, *two), ExtractBytes(*ntfs, *one));
  // Case twins and Unicode names as stored; a DOS name beside its Win32 name.
  for (const char* name : {"Case", "case", "Grüße €.txt", "日本語.txt"}) EXPECT_TRUE(FindPath(*ntfs, name)) << name;
  velDiskImageFile* longName = FindPath(*ntfs, "A long file name.text");
  ASSERT_TRUE(longName);
  EXPECT_EQ(longName->ShortName().str(), "ALONGF~1.TEX");
  const std::vector<std::string> names = ChildNames(root);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ALONGF~1.TEX"), 0);
  ASSERT_TRUE(ntfs->SelectNameView("ntfs-dos"));
  EXPECT_TRUE(ntfs->CurrentNameViewEntry()->ShortNames);
  // Attributes: read-only, hidden, archive; compressed files say so.
  velDiskImageFile* attrs = FindPath(*ntfs, "attrs.txt");
  ASSERT_TRUE(attrs);
  EXPECT_EQ(attrs->Attributes & (AttrReadOnly | AttrHidden | AttrSystem), AttrReadOnly | AttrHidden);
  velDiskImageFile* text = FindPath(*ntfs, "comp/text.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(ntfs->CompressionOf(*text), "LZNT1");
  EXPECT_TRUE(ntfs->FileAttributesOf(*FindPath(*ntfs, "sparse.bin")) & fileattr::SparseFile);
  // Times in 100 ns: the second survives.
  const DateTimeParts t = DecodeDateTime(FindPath(*ntfs, "big/file_7.txt")->Modified());
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(FindPath(*ntfs, "big")->Count(), 2000);
  // The volume's own files are not listed, but counted.
  EXPECT_FALSE(FindPath(*ntfs, "$MFT"));
  EXPECT_GE(ntfs->MetadataFiles, 11u);
  EXPECT_GT(ntfs->IndexBlocks, 10u);
}

// The listing matches ntfsls for the root and for the folder of 2,000 files.
TEST_F(NtfsTools, ListsLikeNtfsls) {
  auto ntfs = OpenNtfs(s_image);
  ASSERT_TRUE(ntfs);
  for (const std::string folder : {"", "big", "comp"}) {
    SCOPED_TRACE(folder);
    std::vector<std::string> expected;
    std::stringstream list(
        Capture(Quote(SystemTool("ntfsls")) + " -a -p " + Quote("/" + folder) + " " + Quote(s_image) + " 2>/dev/null"));
    for (std::string line; std::getline(list, line);)
      if (!line.empty() && line != ".") expected.push_back(line);
    std::vector<std::string> names;
    for (const std::string& n : ChildNames(folder.empty() ? *ntfs->GetRoot() : *FindPath(*ntfs, folder)))
      if (n.find(':') == std::string::npos) names.push_back(n);  // streams are ours
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

// A stream reads as `cat IMAGE "file:stream"`; --short lists DOS names.
TEST_F(NtfsTools, CliCatsStreamsAndListsDosNames) {
  int code = -1;
  EXPECT_EQ(Capture(Quote(VELLICOR_CLI) + " cat " + Quote(s_image) + " 's.txt:alt'", &code), "stream data");
  EXPECT_EQ(code, 0);
  const std::string dos = Capture(Quote(VELLICOR_CLI) + " ls " + Quote(s_image) + " --short", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(dos.find("ALONGF~1.TEX"), std::string::npos);
  EXPECT_EQ(dos.find("A long file name.text"), std::string::npos);
  const std::string info = Capture(Quote(VELLICOR_CLI) + " info --json " + Quote(s_image), &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(info.find("\"cluster_size\": 4096"), std::string::npos) << info;
  EXPECT_NE(info.find("\"dirty\": false"), std::string::npos);
}

}  // namespace
}  // namespace vel::test
