// Every JSON object vellicor-cli prints parses as strict JSON in UTF-8, whatever
// bytes the image holds: Rock Ridge link targets and names that are not UTF-8,
// quotes and control characters, damaged images and a non-UTF-8 image path.
#include <gtest/gtest.h>

#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::Quote;

// The files among paths that are not strict JSON in UTF-8 (no NaN or Infinity),
// one line each with the reason; empty files are passed over (a command that
// failed prints no object).
std::string StrictJsonErrors(const std::vector<std::string>& paths) {
  static const char kCheck[] =
      "import json, sys\n"
      "def refuse(name): raise ValueError(name)\n"
      "for path in sys.argv[1:]:\n"
      "    data = open(path, 'rb').read()\n"
      "    try:\n"
      "        if data: json.loads(data.decode('utf-8'), parse_constant=refuse)\n"
      "    except Exception as e:\n"
      "        print(path, repr(e))\n";
  std::string args;
  for (const std::string& p : paths) args += " " + Quote(p);
  return test::Capture("python3 -c " + Quote(kCheck) + args);
}

// Rock Ridge link targets were written to "link" as raw bytes.
TEST(JsonOutput, EveryObjectIsStrictUtf8Json) {
  test::TempDir dir;
  const std::string tree = dir / "tree";
  test::Run("mkdir -p " + Quote(tree + "/sub"));
  test::Run("cd " + Quote(tree) + " && printf data > a.txt && printf x > \"$(printf 'caf\\351.txt')\" && " +
            "printf q > 'quote\"back\\slash' && printf n > \"$(printf 'new\\nline')\" && " +
            "ln -s \"$(printf '\\377\\376/\\001x')\" bad-link && ln -s a.txt good-link");
  const std::string cd = dir / "cd.iso";
  test::Run("xorriso -as mkisofs -quiet -J -R -V 'LABEL' -o " + Quote(cd) + " " + Quote(tree) + " 2>/dev/null");
  // The same CD under a name that is not UTF-8.
  const std::string oddName = dir.Path() + "/odd-\xff.iso";
  test::WriteBytes(oddName, test::ReadBytes(cd));
  // Damaged images: a CD whose root lies past the file, FAT without clusters.
  const std::string cdRoot = dir / "cd-root.iso";
  test::WriteBytes(cdRoot, test::ReadBytes(cd));
  test::Patch(cdRoot, 16 * 2048 + 156 + 2, {0xFF, 0xFF, 0xFF, 0x00});
  const std::string fat = dir / "fat.img";
  test::Run("mkfs.fat -C -n 'VOL' " + Quote(fat) + " 1440 >/dev/null");
  test::Run("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(fat) + " " + Quote(tree + "/a.txt") + " ::/");
  test::Patch(fat, 0x2600 + 32, {0xE9, 'T', 0xE9, ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T', 0x20});
  const std::string noFs = dir / "nofs.img";
  test::WriteBytes(noFs, test::ReadBytes(fat));
  test::Patch(noFs, 13, {0});

  std::vector<std::string> outputs;
  for (const std::string& image : {cd, oddName, cdRoot, fat, noFs}) {
    for (const char* command : {"info --json", "ls -R --json", "ls -R --json --view iso9660",
                                "ls -R --json --view joliet", "ls -R --json --view rockridge"}) {
      outputs.push_back(dir / ("out" + std::to_string(outputs.size()) + ".json"));
      test::Capture(std::string(VELLICOR_CLI) + " " + command + " " + Quote(image) + " >" + Quote(outputs.back()) +
                    " 2>/dev/null");
    }
  }
  EXPECT_EQ(StrictJsonErrors(outputs), "");
  const std::string rockRidge = test::TrimEnd(test::Capture("cat " + Quote(outputs[4])));
  EXPECT_NE(rockRidge.find("\"link\":\"a.txt\""), std::string::npos) << rockRidge;
  EXPECT_NE(rockRidge.find("\"name\":\"bad-link\""), std::string::npos) << rockRidge;
}

}  // namespace
}  // namespace vel
