/*
 * Builds one FAT32 disk image per test process for the container tests to convert, and gives them
 * helpers to run commands, compare files and read big-endian header fields. The disk is made on
 * the first request and kept with its folder in static storage, so later tests share the same
 * bytes and listing. Tests should therefore work on copies or conversions of it.
 */
#include "tests/container/ContainerSupport.h"

#include <algorithm>
#include <cstring>

namespace vel::test {

// Runs in UTC so that listed times do not depend on the machine's zone.
std::string Cli(const std::string& arguments, int* code) {
  return Capture("TZ=UTC " + std::string(VELLICOR_CLI) + " " + arguments, code);
}

bool Shell(const std::string& command) { return Run("sh -c " + Quote(command)); }

// cmp exits with 0 only for identical files; a file it cannot open counts as different.
bool SameBytes(const std::string& a, const std::string& b) {
  int code = 0;
  Capture("cmp -s " + Quote(a) + " " + Quote(b), &code);
  return code == 0;
}

// The high half comes first: 00 00 00 01 00 00 00 02 gives 0x100000002.
std::uint64_t ReadBe64(const std::string& path, std::int64_t offset) {
  return (std::uint64_t(ReadBe32(path, offset)) << 32) | ReadBe32(path, offset + 4);
}

// A file that does not open or ends within the four bytes reads as 0, the same as a stored zero.
std::uint32_t ReadBe32(const std::string& path, std::int64_t offset) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::uint8_t b[4] = {};
  if (f) {
    std::fseek(f, long(offset), SEEK_SET);
    if (std::fread(b, 1, 4, f) != 4) std::memset(b, 0, 4);
    std::fclose(f);
  }
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

const ContainerDisk* SharedContainerDisk(std::string& why) {
  static std::unique_ptr<ContainerDisk> disk;
  static std::string missing;
  static bool tried = false;
  if (!tried) {
    // Set before the work, so a failed attempt is not repeated by each test.
    tried = true;
    AddSystemToolFolders();
    // With several tools absent, the last in this list is the one reported.
    for (const char* tool : {"qemu-img", "sfdisk", "mkfs.fat", "mcopy", "xz", "zstd", "bzip2", "img2simg"})
      if (SystemTool(tool).empty()) missing = std::string(tool) + " is not installed";
    if (missing.empty()) {
      auto d = std::make_unique<ContainerDisk>();
      d->Dir = std::make_unique<TempDir>();
      const TempDir& dir = *d->Dir;
      d->Disk = dir / "disk.img";
      // 130 cylinders of 16 heads and 63 sectors: a size every VHD writer keeps as it is.
      const bool made =
          Run("truncate -s 67092480 " + Quote(d->Disk)) &&
          Run("printf 'label: dos\\nstart=2048, type=c\\n' | sfdisk -q " + Quote(d->Disk)) &&
          Run("mkfs.fat -F 32 --offset 2048 " + Quote(d->Disk)) && (WriteText(dir / "A.TXT", "hello\n"), true) &&
          Run("sh -c " + Quote("head -c 2400000 /dev/urandom | base64 > " + Quote(dir / "BIG.TXT"))) &&
          Run("mcopy -i " + Quote(d->Disk) + "@@1M " + Quote(dir / "A.TXT") + " " + Quote(dir / "BIG.TXT") + " ::/") &&
          Run("mmd -i " + Quote(d->Disk) + "@@1M ::/DIR") &&
          Run("mcopy -i " + Quote(d->Disk) + "@@1M " + Quote(dir / "A.TXT") + " ::/DIR/B.TXT");
      if (made) {
        const std::vector<std::uint8_t> bytes = ReadBytes(d->Disk), big = ReadBytes(dir / "BIG.TXT");
        const std::size_t middle = big.size() / 2;
        if (big.size() < 4096) return nullptr;
        // Finds where the file's middle lies in the image by its content: 256 bytes of random
        // base64 text will not match elsewhere by chance. Damage tests aim at this offset.
        const auto at = std::search(bytes.begin(), bytes.end(), big.begin() + std::ptrdiff_t(middle),
                                    big.begin() + std::ptrdiff_t(middle) + 256);
        if (at != bytes.end()) d->BigMiddle = at - bytes.begin();
        d->Listing = Cli("ls -R " + Quote(d->Disk));
        disk = std::move(d);
      } else {
        missing = "the disk could not be made";
      }
    }
  }
  why = missing;
  return disk.get();
}

}  // namespace vel::test
