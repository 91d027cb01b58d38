/*
 * Loads a block map by plain text search rather than with an XML parser, and finds the map that
 * belongs to an image. Loading goes from the outside in: file type and size, the file's own
 * checksum, the header numbers, then the ranges, each step relying on the ones before it. The
 * first check that fails ends the load with a message, and map may then be partly filled, so only
 * the return value tells whether it can be used.
 */
#include "capture/BlockMap.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "records/Digests.h"

namespace vel {
namespace {

constexpr std::int64_t kLargestMapFile = 64 << 20;  // a map of a 16 TiB image with every other block mapped

// Text of nothing but white space gives an empty string; without the early return substr would
// throw.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The text between <tag> and </tag> (the first one from `from`); false when missing.
bool Element(const std::string& xml, const std::string& tag, std::string& value, std::size_t from = 0) {
  const auto open = xml.find("<" + tag + ">", from);
  if (open == std::string::npos) return false;
  // The 2 stands for the angle brackets. Only a tag without attributes matches, and value keeps
  // its old content when nothing is found.
  const auto start = open + tag.size() + 2;
  const auto close = xml.find("</" + tag + ">", start);
  if (close == std::string::npos) return false;
  value = Trim(xml.substr(start, close - start));
  return true;
}

// An unterminated comment swallows the rest of the text, so elements after it count as missing.
std::string WithoutComments(const std::string& xml) {
  std::string out;
  for (std::size_t at = 0; at < xml.size();) {
    const auto open = xml.find("<!--", at);
    out += xml.substr(at, open == std::string::npos ? std::string::npos : open - at);
    if (open == std::string::npos) break;
    const auto close = xml.find("-->", open + 4);
    if (close == std::string::npos) break;
    at = close + 3;
  }
  return out;
}

// The whole text must be one non-negative decimal number: "12x", an empty string and a value
// beyond 64 bits are refused. from_chars skips no leading blanks, so callers trim first.
bool Number(const std::string& text, std::int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && at == end && value >= 0;
}

bool IsHex64(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "5" becomes 5 to 5 and "10-20" becomes 10 to 20; "20-10" is refused, and so is "-5", whose first
// number is empty.
bool ParseRange(const std::string& text, tqBlockMap::Range& range) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    if (!Number(Trim(text), range.First)) return false;
    range.Last = range.First;
    return true;
  }
  return Number(Trim(text.substr(0, dash)), range.First) && Number(Trim(text.substr(dash + 1)), range.Last) &&
         range.First <= range.Last;
}

}  // namespace

bool LoadBlockMap(const std::string& path, tqBlockMap& map, std::string& error) {
  map = {};
  const auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    return false;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("cannot be read");
  // Checked before reading, because the whole file is held in memory, several times over.
  if (st.st_size > kLargestMapFile) return fail("is too large for a block map");
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  if (xml.find("<bmap") == std::string::npos) return fail("is not a block map (.bmap)");

  std::string type, sum, value;
  const std::string bare = WithoutComments(xml);
  if (!Element(bare, "ChecksumType", type) || type != "sha256")
    return fail("its checksums are not SHA-256 (an old bmap format); make it again with a current bmaptool");
  if (!Element(bare, "BmapFileChecksum", sum) || !IsHex64(sum)) return fail("has no checksum of its own");
  // The file's checksum is taken with its own value written as zeros.
  std::string zeroed = xml;
  // Searches from the tag because sum was trimmed and may not follow it directly. The zeros are as
  // many as the digits, so no other byte moves.
  const auto at = zeroed.find(sum, zeroed.find("<BmapFileChecksum>"));
  zeroed.replace(at, sum.size(), std::string(sum.size(), '0'));
  velDigester own{{DigestKind::Sha256}};
  // Covers the raw text, comments included; only the element lookups work on the stripped copy.
  own.Update(zeroed.data(), zeroed.size());
  if (own.FinishHex()[0] != sum) return fail("its checksum does not match: the block map is damaged or was edited");
  xml = WithoutComments(xml);  // the comments name the elements too

  const struct {
    const char* tag;
    std::int64_t* field;
  } numbers[] = {{"ImageSize", &map.ImageSize},
                 {"BlockSize", &map.BlockSize},
                 {"BlocksCount", &map.BlocksCount},
                 {"MappedBlocksCount", &map.MappedBlocks}};
  for (const auto& n : numbers)
    if (!Element(xml, n.tag, value) || !Number(value, *n.field)) return fail(std::string("has no valid ") + n.tag);
  // Must come before the block count check, which divides by the block size. The upper limit is 16
  // MiB.
  if (map.BlockSize <= 0 || map.BlockSize % 512 != 0 || map.BlockSize > (1 << 24))
    return fail("its block size " + std::to_string(map.BlockSize) + " is not a whole number of 512-byte sectors");
  // Rounds up, as the last block may be partial: 10000 bytes in blocks of 4096 make 3.
  if (map.BlocksCount != (map.ImageSize + map.BlockSize - 1) / map.BlockSize)
    return fail("its block count does not match its image size");

  std::int64_t mapped = 0;
  // Without a BlockMap element the loop does not run, which passes only if the mapped count is 0.
  for (std::size_t from = xml.find("<BlockMap>"); from != std::string::npos;) {
    const auto open = xml.find("<Range", from);
    if (open == std::string::npos) break;
    const auto bodyStart = xml.find('>', open);
    const auto close = xml.find("</Range>", open);
    if (bodyStart == std::string::npos || close == std::string::npos || close < bodyStart)
      return fail("has a broken range");
    tqBlockMap::Range range;
    if (!ParseRange(xml.substr(bodyStart + 1, close - bodyStart - 1), range)) return fail("has a broken range");
    const std::string attributes = xml.substr(open, bodyStart - open);
    // The checksum is optional: a range without one is accepted and keeps an empty string. The 8
    // is the length of the searched text, quote included.
    if (const auto q = attributes.find("chksum=\""); q != std::string::npos) {
      range.Checksum = attributes.substr(q + 8, attributes.find('"', q + 8) - q - 8);
      if (!IsHex64(range.Checksum)) return fail("has a range with a broken checksum");
    }
    // Each range must start after the last one ended: 0-3 then 4-7 passes, 0-3 then 3-7 does not.
    // This also keeps mapped from exceeding BlocksCount.
    if (range.Last >= map.BlocksCount || (!map.Ranges.empty() && range.First <= map.Ranges.back().Last))
      return fail("has ranges out of order or beyond its image");
    mapped += range.Last - range.First + 1;
    map.Ranges.push_back(std::move(range));
    from = close;
  }
  if (mapped != map.MappedBlocks) return fail("its ranges do not add up to its mapped block count");
  return true;
}

std::string BlockMapBeside(const std::string& image) {
  struct stat st {};
  const auto exists = [&st](const std::string& p) { return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode); };
  if (exists(image + ".bmap")) return image + ".bmap";
  for (const char* suffix : {".gz", ".xz", ".zst", ".bz2"}) {
    const std::string s = suffix;
    if (image.size() > s.size() && image.compare(image.size() - s.size(), s.size(), s) == 0) {
      const std::string beside = image.substr(0, image.size() - s.size()) + ".bmap";
      if (exists(beside)) return beside;
    }
  }
  return {};
}

}  // namespace vel
