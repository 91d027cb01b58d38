/*
 * Makes NTFS volumes with external command-line tools and finds places inside them through the
 * opened image. A volume starts as a formatted plain file and is filled either by single copies
 * without a mount or by shell commands in a mounted folder; a writable mount has to be closed
 * before the image file is read. The lookups build on one another: a path gives an entry, the
 * entry a record number, and that number a file offset.
 */
#include "tests/ntfs/NtfsSupport.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/Text.h"
#include "image/FileFormats.h"

namespace vel::test {

std::string NtfsToolsUnavailableReason() {
  if (SystemTool("mkntfs").empty()) return "mkntfs (ntfs-3g) is not installed";
  if (SystemTool("ntfscp").empty()) return "ntfscp (ntfs-3g) is not installed";
  return {};
}

std::string NtfsMountUnavailableReason() {
  if (std::string reason = NtfsToolsUnavailableReason(); !reason.empty()) return reason;
  if (::geteuid() != 0) return "filling NTFS volumes through ntfs-3g needs root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
  if (SystemTool("ntfs-3g").empty()) return "ntfs-3g is not installed";
  if (SystemTool("setfattr").empty()) return "setfattr (attr) is not installed";
  return {};
}

bool MakeNtfs(const std::string& image, std::int64_t size, const std::string& label, const std::string& options) {
  WriteBytes(image, {});
  Truncate(image, size);
  // options goes in unquoted, so the shell splits it into separate arguments; an empty label
  // leaves out -L altogether.
  return Run(Quote(SystemTool("mkntfs")) + " -F -f -q " + options + (label.empty() ? "" : " -L " + Quote(label)) + " " +
             Quote(image) + " >/dev/null 2>&1");
}

bool NtfsCopy(const std::string& image, const std::string& source, const std::string& target) {
  return Run(Quote(SystemTool("ntfscp")) + " -f " + Quote(image) + " " + Quote(source) + " " + Quote(target) +
             " >/dev/null 2>&1");
}

namespace {

bool IsMountPoint(const std::string& dir) {
  FILE* f = std::fopen("/proc/self/mounts", "r");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    const std::string text = line;
    const std::size_t a = text.find(' ');
    // The mount folder is the second field of a line. Comparing the space after it as well keeps
    // /tmp/a from matching a line for /tmp/ab.
    found = a != std::string::npos && text.compare(a + 1, dir.size() + 1, dir + " ") == 0;
  }
  std::fclose(f);
  return found;
}

}  // namespace

// The daemon runs in the foreground of a background shell job, so that its end,
// after everything it holds has been written, can be waited for: umount of a FUSE
// file system returns before that.
NtfsMount::NtfsMount(const std::string& image, const std::string& options) {
  m_problem = NtfsMountUnavailableReason();
  if (!m_problem.empty()) return;
  // The daemon's output goes to /dev/null so that it does not hold Capture's pipe open; the only
  // text captured is the process number printed by echo $!.
  const std::string pid = TrimEnd(Capture(Quote(SystemTool("ntfs-3g")) + " -o no_detach,streams_interface=xattr" +
                                          (options.empty() ? "" : "," + options) + " " + Quote(image) + " " +
                                          Quote(m_dir.Path()) + " >/dev/null 2>&1 & echo $!"));
  m_pid = std::atoi(pid.c_str());
  // Waits at most 200 * 50 ms = 10 s, and stops early once the folder is mounted or the daemon has
  // gone. The m_pid > 0 test must come before kill, since process number 0 would mean the caller's
  // own process group.
  for (int i = 0; i < 200 && m_pid > 0 && !IsMountPoint(m_dir.Path()) && ::kill(m_pid, 0) == 0; ++i) ::usleep(50000);
  m_mounted = m_pid > 0 && IsMountPoint(m_dir.Path());
  if (!m_mounted) m_problem = "ntfs-3g could not mount the volume";
}

// m_dir is destroyed after this body, so the unmount runs while the folder still exists.
NtfsMount::~NtfsMount() { Close(); }

bool NtfsMount::Shell(const std::string& command) const { return Run("cd " + Quote(m_dir.Path()) + " && " + command); }

void NtfsMount::Close() {
  if (m_mounted) Capture("umount " + Quote(m_dir.Path()) + " 2>/dev/null");
  m_mounted = false;
  // Waits up to 600 * 50 ms = 30 s for the daemon to end. Clearing m_pid afterwards makes a second
  // Close do nothing.
  for (int i = 0; i < 600 && m_pid > 0 && ::kill(m_pid, 0) == 0; ++i) ::usleep(50000);
  m_pid = 0;
}

std::unique_ptr<velDiskImageNtfs> OpenNtfs(const std::string& image, int partition) {
  std::unique_ptr<velDiskImage> opened = OpenDiskImage(image, partition);
  auto* ntfs = dynamic_cast<velDiskImageNtfs*>(opened.get());
  if (!ntfs) return nullptr;
  // Ownership moves to the derived pointer only after the cast has succeeded; on the null return
  // above, opened still destroys the image.
  opened.release();
  return std::unique_ptr<velDiskImageNtfs>(ntfs);
}

std::vector<std::uint8_t> ExtractBytes(velDiskImage& image, velDiskImageFile& entry, bool* ok) {
  velMemoryStream stream;
  const bool success = image.ExtractToStream(entry, stream);
  if (ok) *ok = success;
  return stream.Bytes;
}

velDiskImageFile* FindPath(velDiskImage& image, const std::string& path) {
  std::u16string p = Utf8ToUtf16(path);
  std::replace(p.begin(), p.end(), u'/', u'\\');
  return image.GetRoot()->FindEntry(p);
}

std::vector<std::string> ChildNames(const velDiskImageFile& folder, bool shortNames) {
  std::vector<std::string> names;
  for (int i = 0; i < folder.Count(); ++i)
    names.push_back(shortNames ? folder.Items(i)->ShortName().str() : folder.Items(i)->Name.Utf8());
  std::sort(names.begin(), names.end());
  return names;
}

std::int64_t RecordOffset(velDiskImageNtfs& image, std::uint64_t record) {
  const std::uint64_t at = record * image.Geometry.RecordSize;
  const std::uint64_t cluster = image.Geometry.ClusterSize;
  // With 1024-byte records and 4096-byte clusters, record 5 is at byte 5120 of the MFT, in cluster
  // 1. A run with Vcn 0 and Lcn 4 then gives DataOffset + 16384 + 5120. Runs with a negative Lcn
  // have no place in the file and are passed over.
  for (const NtfsRun& r : image.MftRuns)
    if (r.Lcn >= 0 && at / cluster >= std::uint64_t(r.Vcn) && at / cluster < std::uint64_t(r.Vcn + r.Length))
      return image.DataOffset + r.Lcn * std::int64_t(cluster) + std::int64_t(at - std::uint64_t(r.Vcn) * cluster);
  return -1;
}

std::int64_t RecordOf(velDiskImageNtfs& image, const std::string& path) {
  velDiskImageFile* entry = FindPath(image, path);
  const NtfsEntryInfo* info = entry ? image.InfoOf(*entry) : nullptr;
  return info ? std::int64_t(info->Record) : -1;
}

std::int64_t AttributeOffset(velDiskImageNtfs& image, std::uint64_t record, std::uint32_t type) {
  std::vector<std::uint8_t> bytes;
  if (!image.ReadRecord(record, bytes).empty()) return -1;
  NtfsAttributeWalk walk(ByteView(bytes.data(), bytes.size()));
  while (auto a = walk.Next())
    if (a->Type == type) return a->RecordOffset;
  return -1;
}

std::vector<std::uint8_t> ReadAt(const std::string& file, std::int64_t offset, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return {};
  ::fseeko(f, offset, SEEK_SET);
  // A read that reaches the end of the file returns fewer bytes than asked for, not padding.
  bytes.resize(std::fread(bytes.data(), 1, size, f));
  std::fclose(f);
  return bytes;
}

}  // namespace vel::test
