/*
 * Builds ext volumes with the e2fsprogs command line tools and gives tests two views of them. One
 * is the project's own reader, through OpenExt, FindPath and ExtractBytes; the other is what
 * debugfs and e2fsck print, which the helpers search for fixed phrases. HostTree records the
 * source folder, so a test can compare either view with what went in. InodeOfPath feeds
 * InodeRecordOffset, which turns a path into a byte position to patch.
 */
#include "tests/ext/ExtSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/Text.h"
#include "image/FileFormats.h"

namespace vel::test {

namespace fs = std::filesystem;

std::string MkfsUnavailableReason() {
  for (const char* tool : {"mke2fs", "debugfs", "e2fsck"})
    if (SystemTool(tool).empty()) return std::string(tool) + " is not installed (e2fsprogs)";
  return {};
}

bool MakeExt(const std::string& image, const std::string& size, const std::string& options, const std::string& source) {
  // The volume's own times (superblock, root, lost+found) and its UUID are fixed.
  std::string command = "E2FSPROGS_FAKE_TIME=1700000000 " + Quote(SystemTool("mke2fs")) +
                        " -q -F -o Linux -U 0b6d4a3e-5f1c-4e2a-9d7b-3c8e1f2a4b5c " + options;
  // options is added unquoted so that the shell splits it into separate arguments; the paths are
  // quoted and stay whole.
  if (!source.empty()) command += " -d " + Quote(source);
  command += " " + Quote(image) + " " + size;
  return Run(command + " >/dev/null");
}

void MakeFile(const std::string& path, std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint8_t& b : bytes) {
    // Unsigned arithmetic wraps, so the same seed and size give the same bytes on each run. The
    // byte comes from bits 16 to 23 because the low bits of such a generator repeat after a short
    // period.
    x = x * 1103515245u + 12345u;
    b = std::uint8_t(x >> 16);
  }
  WriteBytes(path, bytes);
}

void SetTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::map<std::string, HostEntry> HostTree(const std::string& root) {
  std::map<std::string, HostEntry> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // lstat describes a link itself, not its target, so links get kind 'l' and size 0.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    HostEntry h;
    h.kind = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : S_ISFIFO(st.st_mode) ? 'p' : '-';
    h.size = S_ISREG(st.st_mode) ? st.st_size : 0;
    h.mtime = st.st_mtime;
    h.mode = st.st_mode & 07777;
    if (h.kind == 'l') h.target = fs::read_symlink(e.path()).string();
    tree[fs::relative(e.path(), root).string()] = h;
  }
  return tree;
}

std::unique_ptr<velDiskImageExt> OpenExt(const std::string& image, int partition) {
  std::unique_ptr<velDiskImage> opened = OpenDiskImage(image, partition);
  auto* ext = dynamic_cast<velDiskImageExt*>(opened.get());
  if (!ext || !ext->IsOpen) return nullptr;
  // Released only after both checks: on the early return above, opened still owns the image and
  // deletes it.
  opened.release();
  return std::unique_ptr<velDiskImageExt>(ext);
}

std::vector<std::uint8_t> ExtractBytes(velDiskImage& image, velDiskImageFile& entry, bool* ok) {
  velMemoryStream stream;
  const bool success = image.ExtractToStream(entry, stream);
  if (ok) *ok = success;
  return stream.Bytes;
}

velDiskImageFile* FindPath(velDiskImage& image, const std::string& path) {
  std::u16string p = Utf8ToUtf16(path);
  // FindEntry gets backslashes between names: "folder/file 1" becomes "folder\file 1".
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  return image.GetRoot()->FindEntry(p);
}

std::string Debugfs(const std::string& image, const std::string& request) {
  return Capture(Quote(SystemTool("debugfs")) + " -R " + Quote(request) + " " + Quote(image) + " 2>/dev/null");
}

std::uint32_t InodeOfPath(const std::string& image, const std::string& path) {
  const std::string text = Debugfs(image, "stat \"/" + path + "\"");
  const std::size_t at = text.find("Inode: ");
  // 0 means not found; ext numbers its inodes from 1.
  return at == std::string::npos ? 0 : std::uint32_t(std::stoul(text.substr(at + 7)));
}

std::int64_t InodeRecordOffset(const std::string& image, std::uint32_t number) {
  // "imap <n>" answers "Inode 12 is part of block group 0\n\tlocated at block 1234, offset 0x0b00".
  const std::string text = Debugfs(image, "imap <" + std::to_string(number) + ">");
  const std::size_t block = text.find("located at block ");
  const std::size_t offset = text.find("offset ");
  const std::string size = Debugfs(image, "stats");
  const std::size_t bs = size.find("Block size:");
  if (block == std::string::npos || offset == std::string::npos || bs == std::string::npos) return -1;
  // Block times block size plus the hexadecimal offset: block 1234, offset 0x0b00 and 1024-byte
  // blocks give 1263616 + 2816 = 1266432.
  return std::stoll(text.substr(block + 17)) * std::stoll(size.substr(bs + 11)) +
         std::stoll(text.substr(offset + 7), nullptr, 16);
}

std::string Fsck(const std::string& image, int* code) {
  // -f checks even a volume marked clean; -n opens it read-only, so the damage stays for the
  // reader to meet.
  return Capture(Quote(SystemTool("e2fsck")) + " -fn " + Quote(image) + " 2>&1", code);
}

}  // namespace vel::test
