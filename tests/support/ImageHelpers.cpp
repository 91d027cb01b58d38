/*
 * Finds image entries by path and extracts them into memory, so tests can compare content without
 * writing it to disk.
 */
#include "tests/support/ImageHelpers.h"

#include "common/Text.h"
#include "image/Streams.h"

namespace vel::test {

std::vector<std::uint8_t> ExtractBytes(velDiskImage& image, velDiskImageFile& entry, bool* ok) {
  velMemoryStream stream;
  const bool success = image.ExtractToStream(entry, stream);
  if (ok) *ok = success;
  return stream.Bytes;
}

velDiskImageFile* FindPath(velDiskImage& image, const std::string& path) {
  std::u16string p = Utf8ToUtf16(path);
  // FindEntry gets backslashes as separators: "a/b" is looked up as "a\b".
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  return image.GetRoot()->FindEntry(p);
}

}  // namespace vel::test
