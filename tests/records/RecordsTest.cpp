// Digests, byte runs and DFXML of real images, checked against sha256sum, md5sum,
// the image's own bytes and fiwalk's DFXML of the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "image/FileFormats.h"
#include "image/vel_DiskImage.h"
#include "records/ByteRuns.h"
#include "records/Dfxml.h"
#include "records/EntryHashing.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Capture;
using test::Quote;
using test::Run;
using test::TempDir;

// A FAT16 image of a few files and a folder, made by mkfs.fat and mcopy; its
// files are also left in dir/src.
std::string MakeFatImage(const TempDir& dir) {
  const std::string src = dir / "src";
  Run("mkdir -p " + Quote(src + "/sub"));
  const auto noise = [](std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // A fixed generator, so each seed gives the same bytes on every run. Unsigned arithmetic wraps
    // at 32 bits, and bits 16 to 23 of the state are kept: seed 1 becomes 1103527590, whose first
    // byte is 198.
    for (std::uint8_t& b : bytes) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return bytes;
  };
  // The sizes cover a file of many clusters, one of a few bytes, one with no data at all and one
  // inside a folder. The tests below count on exactly these four files, three of them not empty.
  test::WriteBytes(src + "/big.bin", noise(300000, 1));
  test::WriteText(src + "/small.txt", "hello");
  test::WriteText(src + "/empty", "");
  test::WriteBytes(src + "/sub/inner.dat", noise(70000, 2));
  const std::string image = dir / "fat.img";
  // -C creates the image file itself, with the size given in 1024-byte blocks: 16384 of them make
  // 16 MiB.
  Run("mkfs.fat -C -F 16 " + Quote(image) + " 16384 >/dev/null");
  Run("mcopy -s -i " + Quote(image) + " " + Quote(src + "/big.bin") + " " + Quote(src + "/small.txt") + " " +
      Quote(src + "/empty") + " " + Quote(src + "/sub") + " ::");
  return image;
}

void Collect(velDiskImageFile& folder, std::vector<velDiskImageFile*>& out) {
  for (int i = 0; i < folder.Count(); ++i) {
    velDiskImageFile* child = folder.Items(i);
    // Links to folders are neither listed nor entered, so the recursion cannot go round in a
    // circle through them. A folder is added before its contents.
    if (child->IsFolderLink()) continue;
    out.push_back(child);
    if (child->IsFolder()) Collect(*child, out);
  }
}

std::string PathOf(const velDiskImageFile& e) {
  std::string path;
  // Climbs from the entry to the root, putting each parent's name in front: "inner.dat" becomes
  // "sub/inner.dat". The root has no Parent and adds nothing, so its own path is empty.
  for (const velDiskImageFile* p = &e; p && p->Parent; p = p->Parent) {
    std::string name;
    // Keeps one byte of each UTF-16 unit, which is enough for the ASCII names these images hold.
    for (char16_t c : p->Name.str()) name += char(c);
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

TEST(DigestNames, ParseLists) {
  struct Case {
    const char* list;
    std::size_t count;  // 0: refused
  } cases[] = {{"sha256", 1}, {"md5,sha1,sha256", 3}, {"sha256,md5", 2}, {"", 0},
               {"sha512", 0}, {"md5,md5", 0},         {"md5,", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const auto kinds = ParseDigestList(c.list);
    // One bad item refuses the whole list: an unknown name, a repeated one, or the empty item
    // after a trailing comma.
    EXPECT_EQ(kinds ? kinds->size() : 0, c.count);
  }
}

// Every file's digests equal the system tools' over the source file, whatever the
// number of workers; folders get none.
TEST(EntryHashing, DigestsEqualTheSystemTools) {
  TempDir dir;
  const std::string imagePath = MakeFatImage(dir);
  auto image = OpenDiskImage(imagePath);
  ASSERT_TRUE(image->IsOpen);
  image->LoadTree();
  std::vector<velDiskImageFile*> entries;
  Collect(*image->GetRoot(), entries);
  // The order here fixes the order in Hex: index 0 is SHA-256, 1 is MD5 and 2 is SHA-1.
  const std::vector<DigestKind> kinds = {DigestKind::Sha256, DigestKind::Md5, DigestKind::Sha1};
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    // Results are matched to entries by index, so they have to keep the order of entries however
    // the workers share the files.
    const auto digests = HashEntries(*image, entries, kinds, {}, workers);
    ASSERT_EQ(digests.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string path = PathOf(*entries[i]);
      SCOPED_TRACE(path);
      if (entries[i]->IsFolder()) {
        EXPECT_TRUE(digests[i].Hex.empty());
        continue;
      }
      ASSERT_EQ(digests[i].Hex.size(), 3u);
      EXPECT_TRUE(digests[i].Complete);
      const std::string file = Quote(dir / ("src/" + path));
      // The tools print a file name column after the digest; cutting at 64, 32 and 40 hex digits
      // leaves the digest alone.
      EXPECT_EQ(digests[i].Hex[0], Capture("sha256sum < " + file).substr(0, 64));
      EXPECT_EQ(digests[i].Hex[1], Capture("md5sum < " + file).substr(0, 32));
      EXPECT_EQ(digests[i].Hex[2], Capture("sha1sum < " + file).substr(0, 40));
    }
  }
}

// A stop asked for after the first file leaves the rest without digests.
TEST(EntryHashing, StopLeavesTheRestIncomplete) {
  TempDir dir;
  auto image = OpenDiskImage(MakeFatImage(dir));
  image->LoadTree();
  std::vector<velDiskImageFile*> entries;
  Collect(*image->GetRoot(), entries);
  // The callback asks for a stop every time it is called, and two workers are used so that the
  // stop has to hold across threads.
  const auto digests = HashEntries(
      *image, entries, {DigestKind::Md5}, [](std::int64_t) { return true; }, 2);
  int hashed = 0, incomplete = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i]->IsFolder()) continue;
    hashed += !digests[i].Hex.empty();
    incomplete += !digests[i].Complete;
  }
  // Of the four files, exactly one may have a digest; the other three must be marked incomplete,
  // not merely left empty.
  EXPECT_EQ(hashed, 1);
  EXPECT_EQ(incomplete, 3);
}

// The byte runs, read back from the image file, give each file's bytes.
TEST(ByteRuns, ReadBackGiveTheFiles) {
  TempDir dir;
  const std::string imagePath = MakeFatImage(dir);
  auto image = OpenDiskImage(imagePath);
  image->LoadTree();
  TByteRunMap runs;
  ASSERT_TRUE(CollectByteRuns(*image, runs));
  const auto bytes = test::ReadBytes(imagePath);
  std::vector<velDiskImageFile*> entries;
  Collect(*image->GetRoot(), entries);
  int checked = 0;
  for (velDiskImageFile* e : entries) {
    if (e->IsFolder() || e->Size == 0) continue;
    SCOPED_TRACE(PathOf(*e));
    std::vector<std::uint8_t> data(std::size_t(e->Size));
    std::int64_t covered = 0;
    for (const TByteRun& run : runs[e]) {
      // Both ends are asserted before the copy, because a run past either buffer would make copy_n
      // go out of bounds.
      ASSERT_LE(run.FileOffset + run.Length, e->Size);
      ASSERT_LE(run.ImgOffset + run.Length, std::int64_t(bytes.size()));
      std::copy_n(bytes.begin() + run.ImgOffset, run.Length, data.begin() + run.FileOffset);
      covered += run.Length;
    }
    // data starts as zeros, so comparing bytes alone would miss an absent run over zero bytes; the
    // total length shows it.
    EXPECT_EQ(covered, e->Size);
    EXPECT_EQ(data, test::ReadBytes(dir / ("src/" + PathOf(*e))));
    ++checked;
  }
  // Makes sure the loop really compared big.bin, small.txt and inner.dat and did not skip them.
  EXPECT_EQ(checked, 3);
}

// A file whose recorded size claims nearly 4 GiB in a small ISO: its runs end
// where the image does, never past it.
TEST(ByteRuns, StopAtTheImageEnd) {
  TempDir dir;
  test::Run("mkdir -p " + Quote(dir / "src"));
  test::WriteText(dir / "src/data.bin", std::string(10000, 'x'));
  const std::string imagePath = dir / "claims.iso";
  test::Run("genisoimage -quiet -o " + Quote(imagePath) + " " + Quote(dir / "src"));
  auto bytes = test::ReadBytes(imagePath);
  const std::string name = "DATA.BIN;1";
  const auto found = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(found, bytes.end());
  // In an ISO 9660 directory record the name starts at byte 33, so stepping back 33 from the name
  // finds the start of the record.
  const std::size_t record = std::size_t(found - bytes.begin()) - 33;
  const std::uint32_t claimed = 0xFFFFF000u;
  // The data length is stored twice, little-endian in bytes 10 to 13 and big-endian in bytes 14 to
  // 17. Both are changed so that they agree: 00 F0 FF FF and FF FF F0 00.
  for (int i = 0; i < 4; ++i) {
    bytes[record + 10 + i] = std::uint8_t(claimed >> (8 * i));  // little-endian
    bytes[record + 17 - i] = std::uint8_t(claimed >> (8 * i));  // big-endian
  }
  test::WriteBytes(imagePath, bytes);
  auto image = OpenDiskImage(imagePath);
  ASSERT_TRUE(image->IsOpen);
  image->LoadTree();
  TByteRunMap runs;
  ASSERT_TRUE(CollectByteRuns(*image, runs));
  std::int64_t covered = 0;
  for (const auto& [entry, list] : runs)
    for (const TByteRun& run : list) {
      EXPECT_LE(run.ImgOffset + run.Length, std::int64_t(bytes.size()));
      // Folders have runs too, but only the file's own count towards the total.
      if (!entry->IsFolder()) covered += run.Length;
    }
  // The runs must still reach the 10000 real bytes, yet stay below the image size, as the file's
  // data begins some way into the image.
  EXPECT_GE(covered, 10000);
  EXPECT_LT(covered, std::int64_t(bytes.size()));
}

TEST(Dfxml, NamesThatCannotBreakTheDocument) {
  std::string out;
  AppendXmlText("a<b>&'\"\x01\x1b[31m\x7f\xc2\x85z", out);
  // Markup characters become entities, while control characters become visible text, a backslash,
  // x and two hex digits. The pair C2 85 is the UTF-8 form of the control character U+0085, so it
  // gives a single \x85.
  EXPECT_EQ(out, "a&lt;b&gt;&amp;&apos;&quot;\\x01\\x1b[31m\\x7f\\x85z");
}

// The same files, sizes, digests and byte runs as fiwalk finds in the same image,
// in a document xmllint accepts.
TEST(Dfxml, AgreesWithFiwalk) {
  TempDir dir;
  const std::string imagePath = MakeFatImage(dir);
  auto image = OpenDiskImage(imagePath);
  image->LoadTree();
  std::vector<velDiskImageFile*> entries;
  Collect(*image->GetRoot(), entries);
  // The same list goes to HashEntries and to the writer, which pairs each kind with the digest at
  // the same index.
  const std::vector<DigestKind> kinds = {DigestKind::Md5, DigestKind::Sha1};
  const auto digests = HashEntries(*image, entries, kinds);
  TByteRunMap runs;
  CollectByteRuns(*image, runs);
  std::string xml;
  velDfxmlWriter writer([&](std::string_view text) { xml += text; });
  writer.Begin(*image, imagePath, "vellicor-cli ls -R --dfxml");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // find is used instead of [] so that an entry without runs is passed as null and adds nothing
    // to the map.
    auto found = runs.find(entries[i]);
    writer.FileObject(*entries[i], PathOf(*entries[i]), found == runs.end() ? nullptr : &found->second, kinds,
                      digests[i].Hex);
  }
  writer.End();
  test::WriteText(dir / "ours.xml", xml);
  // xmllint prints nothing for a well-formed document; 2>&1 brings its errors into the compared
  // text, so a failure shows them.
  EXPECT_EQ(Capture("xmllint --noout " + Quote(dir / "ours.xml") + " 2>&1"), "");

  // name -> "size md5 sha1 runs" for regular files, as each document records them.
  const auto files = [](const std::string& text) {
    std::map<std::string, std::string> out;
    // A dot would not match line breaks in this regex syntax, hence [\s\S]; the lazy *? ends each
    // match at the nearest closing tag.
    const std::regex object("<fileobject>([\\s\\S]*?)</fileobject>");
    const std::regex field("<(filename|filesize|name_type)>([^<]*)<");
    const std::regex run("img_offset='(\\d+)' len='(\\d+)'");
    const std::regex digest("<hashdigest type='(md5|sha1)'>([0-9a-f]+)<");
    for (std::sregex_iterator it(text.begin(), text.end(), object), end; it != end; ++it) {
      // A named copy is needed because the regex iterators below point into this string while they
      // run.
      const std::string body = (*it)[1];
      std::map<std::string, std::string> f;
      for (std::sregex_iterator m(body.begin(), body.end(), field); m != end; ++m) f[(*m)[1]] = (*m)[2];
      if (f["name_type"] != "r") continue;
      std::string value = f["filesize"];
      // fiwalk gives an empty file no digests; ours has those of no bytes.
      if (f["filesize"] != "0")
        for (std::sregex_iterator m(body.begin(), body.end(), digest); m != end; ++m) value += " " + (*m)[2].str();
      // Runs are added in document order, so a file matches only if both list the same pieces in
      // the same sequence, such as " @20480+5" for five bytes at offset 20480.
      for (std::sregex_iterator m(body.begin(), body.end(), run); m != end; ++m)
        value += " @" + (*m)[1].str() + "+" + (*m)[2].str();
      out[f["filename"]] = value;
    }
    return out;
  };
  test::Run("fiwalk -X " + Quote(dir / "fiwalk.xml") + " -f " + Quote(imagePath) + " >/dev/null 2>&1");
  auto theirs = files(Capture("cat " + Quote(dir / "fiwalk.xml")));
  const auto ours = files(xml);
  // A name containing a slash is kept even when ours lacks it, so a file lost from a subfolder
  // still fails the comparison. erase returns the next position, which is why the loop header has
  // no step.
  for (auto it = theirs.begin(); it != theirs.end();)  // fiwalk lists FAT's own metadata files too
    it = it->first.rfind("$", 0) == 0 || (it->first.find('/') == std::string::npos && ours.count(it->first) == 0)
             ? theirs.erase(it)
             : std::next(it);
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace vel
