/*
 * Builds FAT images by running mkfs.fat and mtools as shell commands, and reads them back both
 * through outside tools and through the image classes. The listings of mdir and of the
 * command-line program are brought into one form, a map keyed by path with equal date texts, so
 * that a test can compare them directly. An image has to be made before mtools commands can fill
 * it, and host files before they are copied in.
 */
#include "tests/fat/FatSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "common/DateTime.h"
#include "image/FileFormats.h"

namespace vel::test {

bool Mtools(const std::string& image, const std::string& command) {
  // The command is split at its first blank so that -i and the image come right after the tool
  // name: "mmd ::/A" runs as mmd -i image ::/A. The rest is passed on unquoted, so callers quote
  // host paths themselves.
  const auto space = command.find(' ');
  const std::string tool = command.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : command.substr(space);
  return Run("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 " + tool + " -i " + Quote(image) + rest);
}

bool MakeFat(const std::string& image, const std::string& options, int sizeKb) {
  return Run("mkfs.fat -C " + options + " " + Quote(image) + " " + std::to_string(sizeKb));
}

void MakeHostFile(const std::string& path, std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // i * 131 alone repeats every 256 bytes and would make all 512-byte clusters alike. The i / 509
  // term shifts the pattern: with seed 1, byte 0 is 1 and byte 512 is 2, so misplaced clusters
  // show up in a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((i * 131 + i / 509 + seed) & 0xFF);
  WriteBytes(path, bytes);
}

Listing MdirListing(const std::string& image) {
  const std::string out =
      Capture("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 mdir -/ -a -i " + Quote(image) + " ::/ 2>/dev/null");
  // "GRÖßE    TXT         2 2026-12-15   8:43  Größe.txt"
  static const std::regex entry(R"(^(.*?) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d{1,2}):(\d\d)(.*)$)");
  static const std::regex header(R"(^Directory for ::/(.*)$)");
  Listing listing;
  std::string folder;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      // The folder stays in force for the entry lines that follow. It is empty for the root and
      // otherwise ends in a slash, ready to be put before a name.
      folder = m[1].str();
      if (!folder.empty() && folder.back() != '/') folder += '/';
      continue;
    }
    // Lines that are neither a folder header nor an entry, such as totals, are passed over.
    if (!std::regex_match(line, m, entry)) continue;
    std::string longName = m[6].str();
    // If the rest of the line is blank or empty, this clears it entirely, and the name is then put
    // together from the short-name columns: "README   TXT" becomes README.TXT.
    longName.erase(0, longName.find_first_not_of(' '));
    std::string name = longName;
    if (name.empty()) {
      std::istringstream shortParts(m[1].str());
      std::string base, extension;
      shortParts >> base >> extension;
      name = extension.empty() ? base : base + "." + extension;
    }
    if (name == "." || name == "..") continue;
    Listed l;
    l.name = name;
    l.isDir = m[2] == "<DIR>";
    l.size = l.isDir ? 0 : std::stoll(m[2].str());
    char time[8];
    // mdir does not pad the hour, so 8:43 becomes 08:43 to match the other listing.
    std::snprintf(time, sizeof time, "%02d:%s", std::stoi(m[4].str()), m[5].str().c_str());
    l.modified = m[3].str() + " " + time;
    listing[folder + name] = l;
  }
  return listing;
}

Listing CliListing(const std::string& image, int* exitCode) {
  const std::string out = Capture(std::string(VELLICOR_CLI) + " ls -R --json " + Quote(image), exitCode);
  Listing listing;
  for (auto& e : ParseListingEntries(out)) {
    Listed current;
    current.name = e["name"];
    current.isDir = e["is_dir"] == "true";
    current.size = std::stoll(e["size"]);
    // Keeps the date and time up to the minute and puts a blank at index 10, between the two,
    // which gives the same form as the mdir listing.
    current.modified = e["modified"].substr(0, 16).replace(10, 1, " ");
    listing[e["path"]] = current;
  }
  return listing;
}

std::unique_ptr<velDiskImageFAT> OpenFat(const std::string& image) { return OpenAs<velDiskImageFAT>(image); }

std::vector<std::uint8_t> Extract(velDiskImageFAT& image, velDiskImageFile& entry, bool* ok) {
  return ExtractBytes(image, entry, ok);
}

velDiskImageFile* Find(velDiskImage& image, const std::u16string& path) { return image.GetRoot()->FindEntry(path); }

}  // namespace vel::test
