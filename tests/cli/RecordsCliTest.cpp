// Hashed listings, JSON lines, DFXML and the extraction manifest, checked against
// sha256sum and md5sum of the files extracted and of their sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/Fixtures.h"

namespace vel::test {
namespace {

std::string Cli(const std::string& arguments, int* code = nullptr) {
  return Capture(std::string(VELLICOR_CLI) + " " + arguments, code);
}

// A FAT16 image with a file in a folder, made by mkfs.fat and mcopy; the sources in dir/src.
std::string MakeImage(const TempDir& dir) {
  test::Run("mkdir -p " + Quote(dir / "src/docs"));
  std::vector<std::uint8_t> bytes(200000);
  std::uint32_t seed = 7;
  for (std::uint8_t& b : bytes) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  WriteBytes(dir / "src/big.bin", bytes);
  WriteText(dir / "src/docs/note.txt", "a note\n");
  const std::string image = dir / "disk.img";
  test::Run("mkfs.fat -C -F 16 " + Quote(image) + " 16384");
  test::Run("mcopy -s -i " + Quote(image) + " " + Quote(dir / "src/big.bin") + " " + Quote(dir / "src/docs") + " ::");
  return image;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of a string or number key in one JSON line ("" when it is not there).
std::string Field(const std::string& line, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  const std::size_t at = line.find(quoted);
  if (at == std::string::npos) return {};
  std::size_t from = at + quoted.size(), to;
  if (line[from] == '"') return line.substr(from + 1, line.find('"', from + 1) - from - 1);
  to = line.find_first_of(",}", from);
  return line.substr(from, to - from);
}

std::string Sum(const std::string& tool, const std::string& file) {
  return Capture(tool + " < " + Quote(file)).substr(0, tool == "md5sum" ? 32 : 64);
}

// One object a line: the image first, an entry a line with the digests of each
// file, a summary last; every digest that of the source file.
TEST(RecordsCli, JsonLinesWithDigests) {
  TempDir dir;
  const std::string image = MakeImage(dir);
  int code = -1;
  const auto lines = Lines(Cli("ls -R --jsonl --hash sha256,md5 " + Quote(image), &code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(Field(lines.front(), "type"), "image");
  EXPECT_EQ(Field(lines.front(), "schema"), "1");
  EXPECT_EQ(Field(lines.back(), "type"), "summary");
  EXPECT_EQ(Field(lines.back(), "files"), "2");
  EXPECT_EQ(Field(lines.back(), "folders"), "1");
  std::map<std::string, std::string> sha, md5;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(Field(lines[i], "type"), "entry");
    if (Field(lines[i], "is_dir") == "true") {
      EXPECT_EQ(Field(lines[i], "sha256"), "");
      continue;
    }
    sha[Field(lines[i], "path")] = Field(lines[i], "sha256");
    md5[Field(lines[i], "path")] = Field(lines[i], "md5");
  }
  for (const char* path : {"big.bin", "docs/note.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(sha[path], Sum("sha256sum", dir / (std::string("src/") + path)));
    EXPECT_EQ(md5[path], Sum("md5sum", dir / (std::string("src/") + path)));
  }
}

// Data that runs past the end of a cut image is hashed as far as it reads, marked,
// and the listing exits 1.
TEST(RecordsCli, DamagedDataIsHashedAsFarAsItReads) {
  TempDir dir;
  const std::string image = MakeImage(dir);
  Truncate(image, 150000);
  int code = -1;
  const std::string out = Cli("ls -R --jsonl --hash sha256 " + Quote(image) + " 2>/dev/null", &code);
  EXPECT_EQ(code, 1);
  bool seen = false;
  for (const std::string& line : Lines(out))
    if (Field(line, "path") == "big.bin") {
      seen = true;
      EXPECT_EQ(Field(line, "damaged"), "true");
      EXPECT_EQ(Field(line, "hash_complete"), "false");
      EXPECT_EQ(Field(line, "sha256").size(), 64u);
    }
  EXPECT_TRUE(seen);
}

// The manifest records each file written with its size and digests; --hash alone
// prints lines sha256sum -c checks in DEST; a manifest name that is a link is refused.
TEST(RecordsCli, ManifestOfAnExtraction) {
  TempDir dir;
  const std::string image = MakeImage(dir);
  int code = -1;
  Cli("x " + Quote(image) + " " + Quote(dir / "out") + " --quiet --hash sha256 --manifest " + Quote(dir / "m.jsonl"),
      &code);
  EXPECT_EQ(code, 0);
  int written = 0;
  for (const std::string& line : Lines(Capture("cat " + Quote(dir / "m.jsonl")))) {
    const std::string event = Field(line, "event");
    if (event == "summary") {
      EXPECT_EQ(Field(line, "written"), "2");
      EXPECT_EQ(Field(line, "failed"), "0");
      continue;
    }
    ASSERT_EQ(event, "written") << line;
    ++written;
    const std::string path = dir / ("out/" + Field(line, "path"));
    EXPECT_EQ(Field(line, "sha256"), Sum("sha256sum", path));
    EXPECT_EQ(Field(line, "size"), std::to_string(ReadBytes(path).size()));
  }
  EXPECT_EQ(written, 2);

  const std::string check = Capture("cd " + Quote(dir / "out") + " && " + VELLICOR_CLI + " x " + Quote(image) +
                                        " . --quiet --overwrite --hash sha256 | sha256sum -c 2>&1",
                                    &code);
  EXPECT_EQ(code, 0) << check;
  EXPECT_NE(check.find("big.bin: OK"), std::string::npos) << check;

  test::Run("ln -s " + Quote(dir / "elsewhere") + " " + Quote(dir / "link.jsonl"));
  const std::string err = Cli(
      "x " + Quote(image) + " " + Quote(dir / "out2") + " --manifest " + Quote(dir / "link.jsonl") + " 2>&1", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

// DFXML that xmllint accepts, one fileobject per entry, with digests.
TEST(RecordsCli, DfxmlListing) {
  TempDir dir;
  const std::string image = MakeImage(dir);
  int code = -1;
  const std::string xml = Cli("ls -R --dfxml --hash md5 " + Quote(image), &code);
  EXPECT_EQ(code, 0);
  WriteText(dir / "out.xml", xml);
  EXPECT_EQ(Capture("xmllint --noout " + Quote(dir / "out.xml") + " 2>&1"), "");
  std::size_t objects = 0;
  for (std::size_t at = 0; (at = xml.find("<fileobject>", at)) != std::string::npos; ++at) ++objects;
  EXPECT_EQ(objects, 3u);
  EXPECT_NE(xml.find("<hashdigest type='md5'>" + Sum("md5sum", dir / "src/big.bin") + "</hashdigest>"),
            std::string::npos);
}

TEST(RecordsCli, OptionsRefused) {
  TempDir dir;
  const std::string image = MakeImage(dir);
  for (const char* options : {"--hash sha512", "--hash md5,md5", "--json --jsonl", "--jsonl --dfxml"}) {
    SCOPED_TRACE(options);
    int code = -1;
    Cli("ls " + Quote(image) + " " + options + " 2>/dev/null", &code);
    EXPECT_EQ(code, 2);
  }
}

}  // namespace
}  // namespace vel::test
