// Crafted and damaged images, as an audit made them: names holding "/", "..",
// NUL, ESC and 0x01, folders named "." and "..", sizes of 2^63 and 2^64-1, and
// damage in the root folder of each reader. ls, x and cat never succeed while
// leaving an entry out, never print a control character raw, and every listed
// path is one x writes inside its destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/ByteReader.h"
#include "exfat/ExfatLayout.h"
#include "exfat/vel_DiskImageExfat.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::Quote;

struct Outcome {
  int code;
  std::string out, err;
};

Outcome Cli(const std::string& args, const std::string& dir) {
  const std::string errFile = dir + "/stderr";
  int code = -1;
  std::string out = test::Capture(Quote(VELLICOR_CLI) + " " + args + " 2>" + Quote(errFile), &code);
  std::string err;
  for (std::uint8_t b : test::ReadBytes(errFile)) err += char(b);
  return {code, out, err};
}

// The first control character (C0 but the newline, DEL, C1 in UTF-8) in text, as
// a description, or "" when there is none.
std::string RawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if ((c < 0x20 && c != '\n') || c == 0x7F || c1) return "byte " + std::to_string(c) + " at " + std::to_string(i);
  }
  return "";
}

bool SafeListedPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || !RawControl(path).empty()) return false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string Utf16Le(const std::u16string& text) {
  std::string s;
  for (char16_t c : text) s += {char(c & 0xFF), char(c >> 8)};
  return s;
}

// Replaces the first occurrence of `from` by `to` (same length) in the file.
void ReplaceOnce(const std::string& path, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  auto bytes = test::ReadBytes(path);
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end()) << RawControl(from) << " not found in " << path;
  std::copy(to.begin(), to.end(), at);
  test::WriteBytes(path, bytes);
}

// exFAT entry sets written by hand into the root folder of a volume mkfs.exfat
// made: names and sizes no tool writes, and damage of the set's own fields.
class ExfatRoot {
public:
  explicit ExfatRoot(const std::string& image) : m_image(image), m_bytes(test::ReadBytes(image)) {
    const std::uint8_t* b = m_bytes.data();
    const std::int64_t sector = std::int64_t(1) << b[exfat::boot::BytesPerSectorShift];
    m_cluster = sector << b[exfat::boot::SectorsPerClusterShift];
    m_heap = std::int64_t(LE32(b + exfat::boot::ClusterHeapOffset)) * sector;
    m_clusters = LE32(b + exfat::boot::ClusterCount);
    m_at = Offset(LE32(b + exfat::boot::RootCluster));
    while (m_bytes[std::size_t(m_at)] != exfat::entry::EndOfDirectory) m_at += exfat::entry::Size;
  }
  std::int64_t Offset(std::uint32_t cluster) const { return m_heap + (std::int64_t(cluster) - 2) * m_cluster; }
  // A cluster near the end of the heap, free on a volume this small.
  std::uint32_t SpareCluster(std::uint32_t fromEnd) const { return m_clusters + 1 - fromEnd; }

  struct Set {
    std::u16string name;
    bool folder = false;
    std::uint64_t length = 0;
    std::uint32_t first = 0;
  };
  // The entry set at offset (the root's next free entry when -1); returns its offset.
  std::int64_t Add(const Set& s, std::int64_t offset = -1) {
    using namespace exfat;
    const std::size_t names = (s.name.size() + name::UnitsPerEntry - 1) / name::UnitsPerEntry;
    std::vector<std::uint8_t> set((names + 2) * entry::Size, 0);
    set[entry::Type] = entry::File;
    set[entry::SecondaryCount] = std::uint8_t(names + 1);
    set[file::Attributes] = s.folder ? file::FolderAttribute : 0x20;
    std::uint8_t* stream = set.data() + entry::Size;
    stream[entry::Type] = entry::StreamExtension;
    stream[stream::Flags] = stream::AllocationPossible | stream::NoFatChain;
    stream[stream::NameLength] = std::uint8_t(s.name.size());
    PutLE64(stream + stream::ValidDataLength, s.length);
    PutLE32(stream + entry::FirstCluster, s.first);
    PutLE64(stream + entry::DataLength, s.length);
    for (std::size_t k = 0; k < names; ++k) {
      std::uint8_t* part = stream + (k + 1) * entry::Size;
      part[entry::Type] = entry::FileName;
      for (std::size_t u = 0; u < name::UnitsPerEntry && k * name::UnitsPerEntry + u < s.name.size(); ++u) {
        const char16_t c = s.name[k * name::UnitsPerEntry + u];
        part[name::Units + 2 * u] = std::uint8_t(c);
        part[name::Units + 2 * u + 1] = std::uint8_t(c >> 8);
      }
    }
    const std::uint16_t sum = ExfatSetChecksum(set.data(), names + 2);
    set[entry::SetChecksum] = std::uint8_t(sum);
    set[entry::SetChecksum + 1] = std::uint8_t(sum >> 8);
    if (offset < 0) {
      offset = m_at;
      m_at += std::int64_t(set.size());
    }
    std::copy(set.begin(), set.end(), m_bytes.begin() + offset);
    return offset;
  }
  std::uint8_t& At(std::int64_t offset) { return m_bytes[std::size_t(offset)]; }
  void Save() const { test::WriteBytes(m_image, m_bytes); }

private:
  static void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
  }
  static void PutLE64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
  }
  std::string m_image;
  std::vector<std::uint8_t> m_bytes;
  std::int64_t m_cluster = 0, m_heap = 0, m_at = 0;
  std::uint32_t m_clusters = 0;
};

struct Case {
  std::string name;
  std::string image;
  std::string args;            // a view
  bool damaged;                // ls and x exit 1
  std::set<std::string> must;  // listed paths that must be there (nothing left out)
  std::string errorText;       // stderr of ls names this
};

class HonestyTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    test::AddSystemToolFolders();
    dir_ = new test::TempDir();
    MakeExfatCases();
    MakeFatCase();
    MakeCdCase();
    MakeUdfCases();
    MakeDuplicateCases();
  }

  // A root holding a name twice: the second record cannot be listed, and the root
  // says so (it was dropped with exit 0).
  static void MakeDuplicateCases() {
    const std::string tree = *dir_ / "twice-tree", fat = *dir_ / "twice.img", cd = *dir_ / "twice.iso";
    test::Run("mkdir -p " + Quote(tree) + " && echo 1 > " + Quote(tree + "/aQQQa") + " && echo 2 > " +
              Quote(tree + "/bQQQb"));
    test::Run("mkfs.fat -C " + Quote(fat) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(fat) + " " +
              Quote(tree + "/aQQQa") + " " + Quote(tree + "/bQQQb") + " ::/");
    ReplaceOnce(fat, Utf16Le(u"bQQQb"), Utf16Le(u"aQQQa"));
    cases_.push_back({"FAT root with a name twice", fat, "", true, {"aQQQa"}, "/: damaged: two of its entries"});
    test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(cd) + " " + Quote(tree));
    const std::string nm = std::string("NM\x0a\x01\x00", 5);
    ReplaceOnce(cd, nm + "bQQQb", nm + "aQQQa");
    cases_.push_back({"Rock Ridge root with a name twice",
                      cd,
                      "--view rockridge",
                      true,
                      {"aQQQa"},
                      "/: damaged: two of its entries"});
  }
  static void TearDownTestSuite() { delete dir_; }

  static void MakeExfatCases() {
    if (test::SystemTool("mkfs.exfat").empty()) return;
    const std::string base = *dir_ / "exfat.img";
    if (!test::Run("truncate -s 8M " + Quote(base) + " && " + Quote(test::SystemTool("mkfs.exfat")) + " " +
                   Quote(base) + " >/dev/null"))
      return;
    {
      const std::string img = *dir_ / "exfat-names.img";
      fs::copy_file(base, img);
      ExfatRoot root(img);
      // A ".." folder holding a file, which hid with the folder.
      const std::uint32_t inner = root.SpareCluster(1);
      root.Add({u"..", true, std::uint64_t(root.Offset(inner + 1) - root.Offset(inner)), inner});
      root.Add({u"inner.txt", false, 0, 0}, root.Offset(inner));
      root.Add({u".", true, 0, 0});
      root.Add({u"a/b", false, 0, 0});
      root.Add({u"\x1b[31mred", false, 0, 0});
      root.Add({u"x\x01y", false, 0, 0});
      root.Add({std::u16string(u"nul\0z", 5), false, 0, 0});
      root.Add({u"big63", false, std::uint64_t(1) << 63, 10});
      root.Add({u"big64", false, ~std::uint64_t(0), 10});
      root.Add({u"ok.txt", false, 0, 0});
      root.Save();
      cases_.push_back({"exFAT names and sizes",
                        img,
                        "",
                        true,
                        {"__", "__/inner.txt", "_", "a_b", "_[31mred", "x_y", "nul_z", "big63", "big64", "ok.txt"},
                        "__: damaged"});
    }
    // Root entry sets whose own fields are damaged: the set is lost, the root marked.
    const struct {
      const char* what;
      std::size_t field;
      std::uint8_t value;
    } damage[] = {
        {"set checksum", exfat::entry::SetChecksum, 0x5A},  // the sum's low byte, 0x5A seldom
        {"SecondaryCount", exfat::entry::SecondaryCount, 0},
        {"NameLength", exfat::entry::Size + exfat::stream::NameLength, 40},
    };
    for (const auto& d : damage) {
      const std::string img = *dir_ / ("exfat-root-" + std::string(d.what) + ".img");
      fs::copy_file(base, img);
      ExfatRoot root(img);
      root.Add({u"ok.txt", false, 0, 0});
      const std::int64_t set = root.Add({u"lost.txt", false, 0, 0});
      root.At(set + std::int64_t(d.field)) = d.value;
      root.Save();
      cases_.push_back({std::string("exFAT root set with a bad ") + d.what, img, "", true, {"ok.txt"}, "/: damaged"});
    }
  }

  // FAT long names patched after mtools wrote them: the checksum covers only the short name.
  static void MakeFatCase() {
    const std::string tree = *dir_ / "fat-tree", img = *dir_ / "fat.img";
    test::Run("mkdir -p " + Quote(tree + "/dQd") + " && echo in > " + Quote(tree + "/dQd/in.txt") + " && echo 1 > " +
              Quote(tree + "/fQQQf") + " && echo 2 > " + Quote(tree + "/gQQQg"));
    test::Run("mkfs.fat -n LABELXY -C " + Quote(img) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -i " +
              Quote(img) + " " + Quote(tree + "/dQd") + " " + Quote(tree + "/fQQQf") + " " + Quote(tree + "/gQQQg") +
              " ::/");
    // A three-character long name ends with a NUL unit and 0xFFFF padding in its slot.
    ReplaceOnce(img, Utf16Le(u"dQd") + std::string(2, '\0'), Utf16Le(u"..") + std::string(2, '\0') + "\xFF\xFF");
    ReplaceOnce(img, Utf16Le(u"fQQQf"), Utf16Le(u"d/f\x1b["));
    ReplaceOnce(img, Utf16Le(u"gQQQg"),
                Utf16Le(u"a\x01"
                        u"b\x85z"));
    for (int copy = 0; copy < 2; ++copy) ReplaceOnce(img, "LABELXY", "\x1b[31mXY");  // boot sector, root entry
    cases_.push_back({"FAT long names", img, "", true, {"__", "__/in.txt", "d_f_[", "a_b_z"}, "__: damaged"});
  }

  // Rock Ridge names patched after xorriso wrote them.
  static void MakeCdCase() {
    const std::string tree = *dir_ / "cd-tree", img = *dir_ / "cd.iso";
    test::Run("mkdir -p " + Quote(tree + "/zz") + " && echo in > " + Quote(tree + "/zz/in.txt") + " && echo 1 > " +
              Quote(tree + "/fQQQf"));
    test::Run("xorriso -as mkisofs -quiet -R -o " + Quote(img) + " " + Quote(tree));
    const std::string nm = std::string("NM\x0a\x01\x00", 5);
    ReplaceOnce(img, std::string("NM\x07\x01\x00zz", 7), std::string("NM\x07\x01\x00..", 7));
    ReplaceOnce(img, nm + "fQQQf", nm + std::string("a\0\x1b/f", 5));
    cases_.push_back({"Rock Ridge names", img, "--view rockridge", true, {"__", "__/in.txt", "a___f"}, "__: damaged"});
  }

  // The root folder's own file entry with a bad descriptor checksum or CRC.
  static void MakeUdfCases() {
    if (test::SystemTool("mkudffs").empty()) return;
    const std::string tree = *dir_ / "udf-tree", base = *dir_ / "udf.img";
    test::Run("mkdir -p " + Quote(tree + "/sub") + " && echo a > " + Quote(tree + "/a.txt") + " && echo c > " +
              Quote(tree + "/sub/c.txt"));
    int code = -1;
    test::Capture(
        Quote(test::FixturesDir() + "/make-udf.sh") + " " + Quote(base) + " " + Quote(tree) + " 32 -m hd 2>&1", &code);
    if (code != 0) return;
    const auto bytes = test::ReadBytes(base);
    // The root's file entry is the first directory entry (file type 4) after the file set.
    std::int64_t root = -1;
    for (std::size_t b = 0; b + 2048 <= bytes.size() && root < 0; b += 2048) {
      const std::uint16_t id = LE16(bytes.data() + b);
      if ((id == 261 || id == 266) && bytes[b + 16 + 11] == 4) root = std::int64_t(b);
    }
    if (root < 0) return;
    for (const auto& [what, offset] : std::map<std::string, std::int64_t>{{"checksum", 4}, {"CRC", 8}}) {
      const std::string img = *dir_ / ("udf-root-" + what + ".img");
      fs::copy_file(base, img);
      test::Patch(img, root + offset, {std::uint8_t(bytes[std::size_t(root + offset)] ^ 0x55)});
      cases_.push_back(
          {"UDF root file entry with a bad " + what, img, "", true, {}, "the root folder could not be read"});
    }
  }

  static test::TempDir* dir_;
  static std::vector<Case> cases_;
};
test::TempDir* HonestyTest::dir_ = nullptr;
std::vector<Case> HonestyTest::cases_;

TEST_F(HonestyTest, NothingDroppedNothingRawEverythingInside) {
  ASSERT_GE(cases_.size(), 2u);
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.name);
    const std::string dir = dir_->Path();
    const Outcome text = Cli("ls -R " + c.args + " " + Quote(c.image), dir);
    const Outcome json = Cli("ls -R --json " + c.args + " " + Quote(c.image), dir);
    for (const Outcome* r : {&text, &json}) {
      EXPECT_EQ(r->code, c.damaged ? 1 : 0) << r->err;
      EXPECT_EQ(RawControl(r->out + r->err), "") << r->out << r->err;
      if (r->code == 1) {
        EXPECT_NE(r->err.find(c.errorText), std::string::npos) << r->err;
      }
    }
    std::set<std::string> listed, files;
    for (const auto& e : test::ParseListingEntries(json.out)) {
      const std::string& path = e.at("path");
      EXPECT_TRUE(SafeListedPath(path)) << path;
      EXPECT_TRUE(listed.insert(path).second) << "listed twice: " << path;
      if (e.at("is_dir") == "false") files.insert(path);
      if (e.at("damaged") == "true") {
        EXPECT_FALSE(e.at("damage").empty()) << path;
      }
    }
    for (const std::string& path : c.must) EXPECT_TRUE(listed.count(path)) << "not listed: " << path;

    const Outcome info = Cli("info " + Quote(c.image), dir);
    EXPECT_EQ(RawControl(info.out + info.err), "") << info.out << info.err;

    const std::string out = dir + "/out";
    fs::remove_all(out);
    const Outcome x = Cli("x " + c.args + " " + Quote(c.image) + " " + Quote(out), dir);
    EXPECT_EQ(x.code, c.damaged ? 1 : 0) << x.err;
    EXPECT_EQ(RawControl(x.out + x.err), "") << x.err;
    if (x.code == 1) {
      EXPECT_FALSE(x.err.empty());
    }
    // Every listed path is where x wrote it, or x says why it could not; nothing
    // lies beside the destination.
    for (const std::string& path : listed) {
      std::error_code error;
      if (!fs::exists(fs::symlink_status(out + "/" + path, error))) {
        EXPECT_NE(x.err.find(out + "/" + path), std::string::npos) << "not written: " << path << "\n" << x.err;
      }
    }
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_TRUE(e.path().filename() == "out" || e.path().filename() == "stderr" || e.path().extension() == ".img" ||
                  e.path().extension() == ".iso" || e.path().filename().string().ends_with("-tree") ||
                  e.path().filename().string().ends_with(".log"))
          << e.path();

    // x takes a listed path too, and writes the entry under its listed name.
    for (const std::string& path : files) {
      if (!fs::exists(out + "/" + path)) continue;
      const std::string one = dir + "/one";
      fs::remove_all(one);
      const Outcome x1 = Cli("x " + c.args + " " + Quote(c.image) + " " + Quote(one) + " " + Quote(path), dir);
      EXPECT_EQ(x1.err.find("no such path"), std::string::npos) << path << ": " << x1.err;
      EXPECT_TRUE(fs::exists(one + "/" + fs::path(path).filename().string())) << path << ": " << x1.err;
      fs::remove_all(one);
    }

    // cat takes every listed file; where it fails it says why.
    for (const std::string& path : files) {
      const Outcome cat = Cli("cat " + c.args + " " + Quote(c.image) + " " + Quote(path), dir);
      EXPECT_NE(cat.code, 2) << path;
      EXPECT_EQ(cat.err.find("no such path"), std::string::npos) << path << ": " << cat.err;
      EXPECT_EQ(RawControl(cat.err), "") << cat.err;
      if (cat.code != 0) {
        EXPECT_NE(cat.err.find("\"" + path + "\": "), std::string::npos) << path << ": " << cat.err;
      }
    }
  }
}

}  // namespace
}  // namespace vel
