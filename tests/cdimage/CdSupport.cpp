/*
 * Builds CD fixtures with external tools and reads them back through the disk image code. Each
 * step feeds the next: source tree, ISO, set, opened image, entry bytes.
 */
#include "CdSupport.h"

#include <gtest/gtest.h>

#include "image/FileFormats.h"
#include "tests/support/Fixtures.h"

namespace vel::test {

std::string MakeCdSource(const std::string& folder) {
  const std::string src = folder + "/src";
  Run("mkdir -p " + Quote(src));
  WriteText(src + "/a.txt", "hello from the data track\n");
  std::vector<std::uint8_t> b(100000);
  // The shifted term adds 1 every 512 bytes, so blocks differ: byte 0 is 0, byte 512 is 1. The
  // pattern would repeat only after 131,072 bytes, beyond this file's end.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 131 + (i >> 9));
  WriteBytes(src + "/b.bin", b);
  return src;
}

void MakeCdIso(const std::string& src, const std::string& iso, int startLba) {
  const std::string session = startLba > 0 ? " -C 0," + std::to_string(startLba) : "";
  Run("genisoimage -quiet -J -R" + session + " -o " + Quote(iso) + " " + Quote(src) + " 2>/dev/null");
}

void MakeCdSet(const std::string& layout, const std::string& iso, const std::string& out, int audioFrames) {
  Run("python3 " + Quote(FixturesDir() + "/make-cd-set.py") + " " + layout + " " + Quote(iso) + " " + Quote(out) + " " +
      std::to_string(audioFrames));
}

std::unique_ptr<velDiskImage> OpenSet(const std::string& path, std::string_view view, std::string* error) {
  auto image = OpenDiskImage(path, 0, view);
  if (error) *error = image->OpenError;
  return image;
}

std::vector<std::uint8_t> EntryBytes(velDiskImage& image, const std::u16string& path, bool* ok) {
  velDiskImageFile* entry = image.GetRoot()->FindEntry(path);
  // A missing entry fails the test without stopping it, and *ok keeps the caller's value.
  if (!entry) {
    ADD_FAILURE() << "no entry " << std::string(path.begin(), path.end());
    return {};
  }
  velMemoryStream stream;
  const bool read = image.ExtractToStream(*entry, stream);
  if (ok) *ok = read;
  // After a failed read this still returns whatever bytes reached the stream.
  return stream.Bytes;
}

}  // namespace vel::test
