/*
 * Builds UDF images from a known source tree, reduces the reader's listing and a real folder to
 * the same kind of map, and finds and patches descriptors in image bytes held in memory. A typical
 * test fills a folder, has an image made from it, then compares UdfCliListing with FolderListing
 * and the extracted files with SameTree. For damaged or hand-built images, FindTags and
 * FindFileEntry locate a block, the Put functions change it and FixTag makes its tag valid again,
 * without which FindTags would pass it over.
 */
#include "UdfSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/ByteReader.h"
#include "tests/support/Fixtures.h"
#include "udf/UdfFields.h"
#include "udf/UdfLayout.h"

namespace vel::test {

bool HaveUdfTools() {
  int code = 0;
  Capture("(command -v mkudffs || test -x /usr/sbin/mkudffs) && command -v udfclient >/dev/null", &code);
  return code == 0;
}

// Tests count on this tree: 65 files and 3 folders, and a.txt as the one file of 6 bytes ("file
// 1\n" already has 7). The dates are set last, since adding a file changes its folder's time.
void MakeUdfSourceTree(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder + "/sub/deep");
  fs::create_directories(folder + "/with space");
  WriteText(folder + "/a.txt", "hello\n");
  WriteText(folder + "/empty", "");
  std::string big(3 * 1024 * 1024 + 123, '\0');
  // Bytes computed from their position are the same in each run, and unlike a constant fill they
  // let a byte comparison notice misplaced blocks.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
  WriteText(folder + "/big.bin", big);
  WriteText(folder + "/sub/b.bin", big.substr(1000, 100000));
  for (int i = 1; i <= 60; ++i)
    WriteText(folder + "/sub/deep/file-" + std::to_string(i) + ".txt", "file " + std::to_string(i) + "\n");
  WriteText(folder + "/with space/a name.dat", big.substr(7, 3000));
  // Dates the reader must give back: one with a time zone far from UTC.
  Run("cd " + Quote(folder) + " && find . -exec touch -h -d '2021-03-04 05:06:07 UTC' {} +");
}

bool MakeUdfImage(const std::string& out, const std::string& source, int sizeMiB, const std::string& options) {
  const std::string script = FixturesDir() + "/make-udf.sh";
  // The options go in unquoted so that the shell splits "-m hd --ad=long" into separate arguments.
  return Run("timeout 300 bash " + Quote(script) + " " + Quote(out) + " " + Quote(source) + " " +
             std::to_string(sizeMiB) + " " + options);
}

namespace {

std::map<std::string, std::int64_t> ToListing(const std::vector<std::map<std::string, std::string>>& entries) {
  std::map<std::string, std::int64_t> listing;
  for (const auto& e : entries) {
    const bool dir = e.at("is_dir") == "true";
    // The -1 keeps a folder apart from an empty file, whose size is 0. A missing key throws, so a
    // changed JSON form cannot pass unnoticed.
    listing[e.at("path")] = dir ? -1 : std::stoll(e.at("size"));
  }
  return listing;
}

}  // namespace

std::map<std::string, std::int64_t> UdfCliListing(const std::string& image, const std::string& view, int* exitCode) {
  std::string command = std::string(VELLICOR_CLI) + " ls -R --json " + Quote(image);
  if (!view.empty()) command += " --view " + view;
  return ToListing(ParseListingEntries(Capture(command, exitCode)));
}

std::map<std::string, std::int64_t> FolderListing(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::int64_t> listing;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string path = fs::relative(e.path(), folder).string();
    listing[path] = e.is_directory() ? -1 : std::int64_t(e.file_size());
  }
  return listing;
}

bool SameTree(const std::string& a, const std::string& b) {
  int code = -1;
  const std::string out = Capture("diff -r " + Quote(a) + " " + Quote(b) + " 2>&1", &code);
  // diff does not compare dates, so callers check those separately.
  if (code != 0) ADD_FAILURE() << out.substr(0, 2000);
  return code == 0;
}

std::vector<std::int64_t> FindTags(const std::vector<std::uint8_t>& image, std::uint16_t id, std::uint32_t blockSize) {
  std::vector<std::int64_t> found;
  for (std::size_t at = 0; at + blockSize <= image.size(); at += blockSize) {
    const ByteView d(image.data() + at, blockSize);
    // The location is not checked, because tags inside a partition record a block counted from its
    // start, not from the start of the image.
    if (d.LE16At(udf::tag::Identifier) == id && udf::CheckTag(d, id, std::nullopt) == udf::TagCheck::Good)
      found.push_back(std::int64_t(at / blockSize));
  }
  return found;
}

void FixTag(std::vector<std::uint8_t>& image, std::size_t offset) {
  // The CRC length is taken from the tag, so a caller that changes the descriptor's size must
  // store the new length first.
  const std::uint16_t crcLength = LE16(image.data() + offset + udf::tag::CrcLength);
  PutLE16(image, offset + udf::tag::Crc, udf::Crc16(image.data() + offset + udf::tag::Size, crcLength));
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < udf::tag::Size; ++i)
    if (i != udf::tag::Checksum) sum = std::uint8_t(sum + image[offset + i]);
  image[offset + udf::tag::Checksum] = sum;
}

std::optional<std::int64_t> FindFileEntry(const std::vector<std::uint8_t>& image, std::uint64_t size,
                                          std::uint32_t blockSize) {
  // Plain entries are searched through the whole image before extended ones, so a plain entry wins
  // even when an extended one lies in an earlier block.
  for (const std::uint16_t id : {udf::IdFileEntry, udf::IdExtendedFileEntry})
    for (const std::int64_t block : FindTags(image, id, blockSize)) {
      // Both forms keep the 64-bit length at this offset, low half first: 4 GiB + 1 is stored as
      // the halves 1 and 1.
      const std::uint8_t* p = image.data() + block * blockSize + udf::fe::InformationLength;
      if ((std::uint64_t(LE32(p)) | (std::uint64_t(LE32(p + 4)) << 32)) == size) return block;
    }
  return std::nullopt;
}

void PutLE16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

void PutLE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

}  // namespace vel::test
