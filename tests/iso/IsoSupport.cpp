/*
 * Makes the source tree for test images, and lists and reads images in several ways so that the
 * results can be compared. The command line tool, bsdtar and isoinfo each print listings in their
 * own form; all are brought to one map from path to size, with -1 for a folder. File contents come
 * from the same tools or from the reader in this process.
 */
#include "IsoSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "common/Text.h"
#include "image/FileFormats.h"
#include "iso/vel_DiskImageIso.h"
#include "tests/support/Fixtures.h"

namespace vel::test {

void MakeSourceTree(const std::string& folder) {
  Run("mkdir -p " + Quote(folder + "/docs/many") + " " + Quote(folder + "/empty"));
  WriteText(folder + "/README.TXT", "hello\n");
  WriteText(folder + "/NOEXT", "no extension\n");
  WriteText(folder + "/zero.bin", "");
  // Exactly one block, with no partial block at its end.
  std::string block(2048, 'b');
  WriteText(folder + "/docs/one block.dat", block);
  // 34 blocks and 369 bytes, so the last block is partly filled.
  std::string random(70001, '\0');
  // A fixed seed gives the same bytes on every run. The top byte is taken because the low bits of
  // such a generator repeat after short periods.
  std::uint32_t x = 12345;
  for (char& ch : random) ch = char((x = x * 1103515245u + 12345u) >> 24);
  WriteText(folder + "/docs/random.bin", random);
  WriteText(folder + "/docs/" + std::string(210, 'L') + ".txt", "long name\n");
  // 150 records don't fit into one 2048-byte block, so this folder's records spread over several.
  for (int i = 0; i < 150; ++i)
    WriteText(folder + "/docs/many/file number " + std::to_string(i) + " with a longer name.txt",
              std::to_string(i) + "\n");
  std::string deep = folder + "/deep";
  // Deeper than the eight levels ISO 9660 allows.
  for (int level = 1; level <= 12; ++level) deep += "/level" + std::to_string(level);
  Run("mkdir -p " + Quote(deep));
  WriteText(deep + "/bottom.txt", "bottom\n");
}

Listing CliListing(const std::string& image, const std::string& view, int* exitCode) {
  const std::string json = Capture(
      std::string(VELLICOR_CLI) + " ls -R --json " + Quote(image) + (view.empty() ? "" : " --view " + view), exitCode);
  Listing out;
  // -1 keeps a folder apart from an empty file, whose size is 0.
  for (auto& e : ParseListingEntries(json)) out[e["path"]] = e["is_dir"] == "true" ? -1 : std::stoll(e["size"]);
  return out;
}

namespace {

Listing BsdtarListing(const std::string& image, std::map<std::string, std::string>* rawPaths) {
  const std::string text = Capture("LANG=C.UTF-8 bsdtar -tvf " + Quote(image));
  Listing out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // mode links uid gid size month day time name
    std::istringstream fields(line);
    std::string mode, links, uid, gid, size, month, day, time;
    fields >> mode >> links >> uid >> gid >> size >> month >> day >> time;
    std::string name;
    // The rest of the line, since a name may hold spaces. One leading blank, the column separator,
    // is removed next.
    std::getline(fields, name);
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    if (name == "." || name.empty()) continue;
    out[name] = mode[0] == 'd' ? -1 : std::stoll(size);
    // bsdtar extracts by the name it lists, so both forms are the same here.
    if (rawPaths) (*rawPaths)[name] = name;
  }
  return out;
}

Listing IsoinfoListing(const std::string& image, bool joliet, std::map<std::string, std::string>* rawPaths) {
  const std::string text = Capture("isoinfo -l -i " + Quote(image) + (joliet ? " -J" : ""));
  static const std::regex kHeader(R"re(^Directory listing of /(.*)$)re");
  static const std::regex kLine(R"re(^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s.*\[\s*\d+\s+\d+\]  (.*) $)re");
  Listing out;
  std::istringstream in(text);
  std::string line, folder;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, kHeader)) {
      // Empty for the root, otherwise ending in a slash; the names below are appended without
      // adding one.
      folder = m[1];
      continue;
    }
    if (!std::regex_match(line, m, kLine)) continue;
    const bool dir = m[1] == "d";
    const std::string raw = m[3];
    if (raw == "." || raw == "..") continue;
    std::string name = raw;
    // "NOEXT.;1" becomes "NOEXT." here and "NOEXT" on the next line, the form our own reader
    // shows.
    if (const auto at = name.find(";1"); at != std::string::npos) name.resize(at);
    if (!joliet && !dir && name.size() > 1 && name.back() == '.') name.pop_back();
    out[folder + name] = dir ? -1 : std::stoll(m[2]);
    // isoinfo -x wants the name as recorded, version included and with a leading slash, so the raw
    // form is kept beside the cleaned one.
    if (rawPaths) (*rawPaths)[folder + name] = "/" + folder + raw;
  }
  return out;
}

}  // namespace

Listing PeerListing(const std::string& image, const std::string& view, std::map<std::string, std::string>* rawPaths) {
  if (view == "rockridge") return BsdtarListing(image, rawPaths);
  return IsoinfoListing(image, view == "joliet", rawPaths);
}

// Takes a path from the rawPaths of PeerListing for the same view, not a cleaned name.
std::string PeerCat(const std::string& image, const std::string& view, const std::string& rawPath) {
  if (view == "rockridge") return Capture("LANG=C.UTF-8 bsdtar -xOf " + Quote(image) + " " + Quote(rawPath));
  return Capture("isoinfo -i " + Quote(image) + (view == "joliet" ? " -J" : "") + " -x " + Quote(rawPath));
}

std::string CliCat(const std::string& image, const std::string& view, const std::string& path, int* exitCode) {
  return Capture(
      std::string(VELLICOR_CLI) + " cat " + Quote(image) + " " + Quote(path) + (view.empty() ? "" : " --view " + view),
      exitCode);
}

std::string ExtractInProcess(const std::string& image, const std::string& view, const std::string& path, bool* ok) {
  // Images stay open until the process ends, which saves reopening them for each file. One changed
  // on disk later keeps the tree read first.
  static std::map<std::string, std::unique_ptr<velDiskImage>> open;  // one object per image and view
  auto& slot = open[image + "|" + view];
  if (!slot) slot = OpenDiskImage(image);
  auto* iso = dynamic_cast<velDiskImageIso*>(slot.get());
  *ok = false;
  if (!iso) return {};
  iso->SelectView(view == "joliet" ? 2 : view == "rockridge" ? 3 : 1);
  std::u16string name = Utf8ToUtf16(path);
  velDiskImageFile* folder = iso->GetRoot();
  std::size_t start = 0;
  // Goes down one folder per slash: for "docs/many/x" it enters docs, then many, and leaves start
  // at the x. A missing folder gives null and ends the loop.
  for (std::size_t slash; folder && (slash = name.find(u'/', start)) != std::u16string::npos; start = slash + 1)
    folder = folder->FindChild(name.substr(start, slash - start));
  velDiskImageFile* entry = folder ? folder->FindChild(name.substr(start)) : nullptr;
  // A missing entry and an empty file both return an empty string; ok tells them apart.
  if (!entry) return {};
  velMemoryStream stream;
  *ok = iso->ExtractToStream(*entry, stream);
  return std::string(stream.Bytes.begin(), stream.Bytes.end());
}

std::unique_ptr<velDiskImageIso> OpenIso(const std::string& path, const std::string& view) {
  auto result = OpenAs<velDiskImageIso>(path, view);
  // An empty view leaves the choice to the reader, so there is nothing to compare. A failed open
  // is passed on as null for the caller to check.
  if (result && !view.empty()) {
    EXPECT_EQ(result->CurrentNameView(), view);
  }
  return result;
}

// A file that can't be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vel::test
