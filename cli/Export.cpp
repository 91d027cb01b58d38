// vellicor-cli export: the disk a container holds, written as a plain image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Commands.h"
#include "cli/Log.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "container/ExportDisk.h"
#include "image/Containers.h"

namespace vel::cli {
namespace {

// Further unreadable ranges are still counted, and their number is printed after the export.
constexpr int kMaxReportedRanges = 32;

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// Settles source and target first, then copies into a temporary file that takes the target's name
// only once it is written and closed. Failures up to creating that file return ExitCannotOpen,
// later ones ExitFailed.
int RunExport(const Args& args) {
  const std::string& path = args.Positional[0];
  const std::string& outPath = args.Positional[1];
  struct stat in {};
  if (::stat(path.c_str(), &in) != 0) {
    PrintError(path + ": " + (errno == ENOENT ? "no such file" : ErrnoText(errno)));
    return ExitCannotOpen;
  }
  if (S_ISDIR(in.st_mode) || !(S_ISREG(in.st_mode) || S_ISBLK(in.st_mode))) {
    PrintError(path + ": not a disk image file");
    return ExitCannotOpen;
  }
  // The target: a new file, or with --overwrite an existing regular file that is
  // not the image itself; never a device, a link or a folder.
  struct stat out {};
  // lstat does not follow a link, so a symbolic link at the target is seen as one and refused
  // below, even with --overwrite.
  if (::lstat(outPath.c_str(), &out) == 0) {
    if (!S_ISREG(out.st_mode)) {
      PrintError(outPath + ": is not a regular file; export writes only a new file or replaces a regular one");
      return ExitCannotOpen;
    }
    // Comparing device and inode also finds the image under another spelling of its path or
    // through a hard link. It comes before the --overwrite test, so that option cannot get past
    // it.
    if (out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
      PrintError(outPath + ": is the image itself");
      return ExitCannotOpen;
    }
    if (!args.Has("--overwrite")) {
      PrintError(outPath + ": already exists; add --overwrite to replace it");
      return ExitCannotOpen;
    }
  }
  int error = 0;
  std::shared_ptr<velByteSource> file = OpenFileSource(path, &error);
  if (!file) {
    PrintError(path + ": cannot open the file: " + ErrnoText(error));
    return ExitCannotOpen;
  }
  ContainerStack stack = OpenContainers(file, path);
  if (!stack.Disk) {
    PrintError(stack.Error);
    return ExitCannotOpen;
  }
  // Where the container can offer a plain image, that one is exported in place of the container's
  // own disk; otherwise the disk stays as opened. The layer pointer must not be used after the
  // swap.
  if (const auto* layer = dynamic_cast<const velContainerDisk*>(stack.Disk.get()))
    if (auto plain = layer->PlainImage()) stack.Disk = std::move(plain);
  if (stack.Disk->Size() == 0) {
    PrintError(path + ": holds no data to export (a CD of audio tracks only has its tracks in --view tracks)");
    return ExitCannotOpen;
  }
  Log("exporting " + Quoted(path) + (stack.Layers.empty() ? " (no container)" : " (" + stack.FormatName() + ")") +
      ", " + std::to_string(stack.Disk->Size()) + " bytes");
  // Problems of the container layers are only reported; they neither stop the export nor change
  // its exit code.
  for (const auto& layer : stack.Layers)
    for (const std::string& problem : layer->Problems()) PrintError(path + ": " + layer->Format() + ": " + problem);

  // A temporary name beside the target until the whole disk is written: a failed
  // or stopped export never leaves a file that looks complete, nor loses the old one.
  std::string partial = outPath + ".partial-XXXXXX";
  // mkstemp writes the chosen name into partial, which the later unlink, chmod and rename rely on.
  const int fd = ::mkstemp(partial.data());
  if (fd < 0) {
    PrintError(outPath + ": cannot create the file: " + ErrnoText(errno));
    return ExitCannotOpen;
  }
  ProgressBar progress(!args.Has("--quiet") && ::isatty(STDERR_FILENO));
  progress.SetTotal(stack.Disk->Size());
  // The callback gets a running total while the bar takes steps: totals of 4096 and then 10240 add
  // 4096 and then 6144.
  std::int64_t shown = 0;
  int reported = 0;
  ExportEvents events;
  events.Progress = [&](std::int64_t done, std::int64_t) {
    progress.Add(done - shown);
    shown = done;
    return true;
  };
  // The printed end is inclusive: 512 bytes at offset 1024 are shown as 1024 to 1535.
  events.Unreadable = [&](std::int64_t offset, std::int64_t size, const std::string& reason) {
    if (++reported > kMaxReportedRanges) return;
    PrintError(path + ": bytes " + std::to_string(offset) + " to " + std::to_string(offset + size - 1) +
               " cannot be read" + (reason.empty() ? "" : " (" + reason + ")") + "; written as zeros");
  };
  // --check-hash: the MD5 of what was written against the one the container stored.
  const std::string stored = FactValue(stack.Disk->Facts(), "stored_md5");
  events.Md5 = args.Has("--check-hash");
  // Checked before the copy starts, so a missing hash costs no full export; the empty temporary
  // file is removed again.
  if (events.Md5 && stored.empty()) {
    PrintError(path + ": the container stores no MD5 to check against");
    ::close(fd);
    ::unlink(partial.c_str());
    return ExitFailed;
  }
  const ExportResult result = ExportDisk(*stack.Disk, fd, events);
  progress.Finish();
  // The data is synced before the rename below, so the target's name is not given to a file whose
  // contents failed to reach the disk.
  const bool closed = ::fsync(fd) == 0 && ::close(fd) == 0;
  if (result.WriteError != 0 || !closed) {
    PrintError(outPath + ": cannot write the file: " + ErrnoText(result.WriteError ? result.WriteError : errno));
    ::unlink(partial.c_str());
    return ExitFailed;
  }
  ::chmod(
      partial.c_str(), 0644 & ~[] {
        // umask can only be read by setting it, so it is set to 0 and put back at once. mkstemp
        // creates the file for its owner alone; this gives it the usual rights instead: a mask of
        // 027 turns 0644 into 0640.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());
  // Both names are in the same folder, so the rename replaces an old target in one step; if it
  // fails, the old file is still there.
  if (::rename(partial.c_str(), outPath.c_str()) != 0) {
    PrintError(outPath + ": cannot put the file in place: " + ErrnoText(errno));
    ::unlink(partial.c_str());
    return ExitFailed;
  }
  if (reported > kMaxReportedRanges)
    PrintError(path + ": " + std::to_string(reported - kMaxReportedRanges) + " more unreadable ranges");
  if (!args.Has("--quiet"))
    std::fprintf(stderr, "%s: %lld bytes written (%lld as data)%s\n", outPath.c_str(),
                 static_cast<long long>(result.Written), static_cast<long long>(result.DataBytes),
                 result.Unreadable ? (", " + std::to_string(result.Unreadable) + " unreadable").c_str() : "");
  bool hashDiffers = false;
  if (events.Md5) {
    // The file is already in place by now: a differing hash is reported and changes the exit code,
    // but the export is kept.
    hashDiffers = result.Md5 != stored;
    if (hashDiffers)
      PrintError(path + ": the disk's MD5 " + result.Md5 + " differs from the stored " + stored);
    else if (!args.Has("--quiet"))
      std::fprintf(stderr, "%s: MD5 %s matches the stored hash\n", path.c_str(), stored.c_str());
  }
  // Unreadable ranges also give ExitFailed, although the file was written with zeros in their
  // place.
  return result.Unreadable > 0 || hashDiffers ? ExitFailed : ExitOk;
}

}  // namespace vel::cli
