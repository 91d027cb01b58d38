/*
 * Decides whether a capture or a write may go ahead, works out which bytes of an image a write
 * copies, and brings a finished image into place. The checks stop at the first refusal and hand it
 * back as a value. A tqCaptureFile goes through Create, writes to Fd and then Commit. While
 * m_partial holds a name, the destructor deletes that file, so clearing m_partial is how the
 * object lets go of it.
 */
#include "capture/DriveJobs.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/Formatting.h"
#include "image/FileFormats.h"

namespace vel {
namespace {

constexpr std::int64_t kStandInSectorSize = 512;  // a regular file counts as a disk of 512-byte sectors

tqJobCheck Refuse(TJobRefusal refusal, std::string text) { return {refusal, std::move(text)}; }

std::string SizeText(std::int64_t bytes) { return FormatSize(double(bytes)); }

// renameat2 with a flag; -1 with errno EINVAL or ENOSYS where the file system or
// the kernel does not offer it.
int RenameWith(const std::string& from, const std::string& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// Uses lstat, so a link to a regular file does not count as one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One file by device and inode (hard links too); two names of which neither
// exists yet are one file when they name the same place.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // Follows links, so a link and the file it leads to compare as one file.
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A name that exists and one that does not cannot be the same file.
  if (hasA || hasB) return false;
  std::error_code ec;
  // Resolves the part of the path that exists and tidies the rest: /tmp/./x.img and /tmp/x.img
  // both become /tmp/x.img.
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace

tqJobCheck CheckTargetKind(const std::string& target, bool overwrite) {
  struct stat st {};
  // Looks at the name itself and not through it; with stat a link would pass for whatever it
  // points to.
  if (::lstat(target.c_str(), &st) != 0) {
    // A path that does not exist is a new image. Other errors leave it unknown what stands there,
    // so they refuse.
    if (errno == ENOENT) return {};
    return Refuse(TJobRefusal::CannotRead, "cannot look at " + target + ": " + std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat to {};
    // A link that leads nowhere fails this stat and is refused as a plain link below.
    if (::stat(target.c_str(), &to) == 0 && (S_ISBLK(to.st_mode) || S_ISCHR(to.st_mode)))
      return Refuse(TJobRefusal::TargetIsDevice,
                    target + " is a link to a device, not an image file; to copy onto a drive use write");
    return Refuse(TJobRefusal::TargetIsLink,
                  target + " is a symbolic link; a capture never replaces a link: name the image file itself");
  }
  if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))
    return Refuse(TJobRefusal::TargetIsDevice,
                  target + " is a device, not an image file; to copy onto a drive use write");
  if (S_ISDIR(st.st_mode))
    return Refuse(TJobRefusal::TargetIsFolder, target + " is a folder; name the image file to create in it");
  if (!S_ISREG(st.st_mode))
    return Refuse(TJobRefusal::TargetIsSpecial, target + " is a FIFO or a socket, not an image file");
  // Only a regular file gets this far, so overwrite cannot excuse a device, link or folder.
  if (!overwrite) return Refuse(TJobRefusal::TargetExists, target + " already exists");
  return {};
}

tqJobCheck CheckCaptureFiles(const std::string& device, const std::string& image, const std::string& map,
                             bool overwrite, const tqDriveEnvironment& env) {
  if (tqJobCheck kind = CheckTargetKind(image, overwrite); !kind.Ok()) return kind;
  if (!map.empty()) {
    // An existing map is accepted whatever overwrite says, since it may be the one to resume from.
    if (tqJobCheck kind = CheckTargetKind(map, true); !kind.Ok()) return kind;
    if (SameFile(map, image))
      return Refuse(TJobRefusal::MapIsImage, "the map " + map + " is the image file " + image +
                                                 ": the drive, the image and the map must be three different files");
  }
  // A check whose function is not set in the environment is skipped, not refused.
  if (env.PathOnDevice)
    if (auto where = env.PathOnDevice(image, device))
      return Refuse(TJobRefusal::TargetOnDrive,
                    "cannot write the image to the device being captured: " + image + " " + *where);
  if (!map.empty() && env.PathOnDevice)
    if (auto where = env.PathOnDevice(map, device))
      return Refuse(TJobRefusal::MapOnDrive,
                    "cannot write the map to the device being captured: " + map + " " + *where);
  return {};
}

tqJobCheck CheckCaptureTarget(const std::string& device, const std::string& target, bool overwrite,
                              const tqDriveEnvironment& env) {
  return CheckCaptureFiles(device, target, {}, overwrite, env);
}

tqJobCheck CheckFreeSpace(const std::string& target, std::uint64_t imageBytes, const tqDriveEnvironment& env) {
  // An image that exactly fills the free space passes, and so does any size when no FreeSpace
  // function is set.
  if (!env.FreeSpace || env.FreeSpace(target) >= imageBytes) return {};
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(target, ec).parent_path().string();
  return Refuse(TJobRefusal::NoSpace,
                "not enough free space for " + SizeText(std::int64_t(imageBytes)) + " in " + folder);
}

tqJobCheck CheckStandInFile(const std::string& device) {
  struct stat st {};
  // Real devices and paths that cannot be examined pass here. A file of 1000 bytes is refused,
  // because 1000 % 512 leaves 488 bytes over; one of 1024 passes.
  if (::stat(device.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size % kStandInSectorSize == 0) return {};
  return Refuse(TJobRefusal::OddSizedFile,
                device + " holds " + std::to_string(st.st_size) +
                    " bytes, not a whole number of 512-byte sectors: as a drive it would lose its last " +
                    std::to_string(st.st_size % kStandInSectorSize) + " bytes");
}

tqJobCheck CheckWriteTarget(const std::string& imagePath, const std::string& device, const tqDriveEnvironment& env) {
  if (env.InUse)
    if (auto reason = env.InUse(device))
      return Refuse(TJobRefusal::DriveInUse, "refusing to write to " + device + ": it " + *reason);
  if (env.PathOnDevice)
    if (auto where = env.PathOnDevice(imagePath, device))
      return Refuse(TJobRefusal::ImageOnDrive,
                    "cannot write the image to the same device it is read from: " + imagePath + " " + *where);
  return {};
}

tqWriteSource WriteSourceOf(const std::string& imagePath, tqJobCheck& check) {
  tqWriteSource source;
  check = {};
  const int fd = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  // Seeking to the end also gives the size of a block device, for which stat reports none. The
  // value -1 stands for both a failed open and a failed seek.
  const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
  // Kept at once because the calls below may change errno; it is used only when size is negative.
  const int error = errno;
  std::uint8_t head[8] = {};
  // Reads at an explicit offset, since the seek above left the descriptor at the end of the file.
  const ssize_t headBytes = size > 0 ? ::pread(fd, head, sizeof head, 0) : 0;
  source.Compression = DetectCompression(head, headBytes > 0 ? std::size_t(headBytes) : 0);
  // Needs the descriptor, so it must come before the close.
  if (source.Compression != TCompression::None) source.Bytes = RecordedUncompressedSize(fd, source.Compression);
  if (fd >= 0) ::close(fd);
  if (size < 0) {
    check = Refuse(TJobRefusal::CannotRead, "cannot open " + imagePath + ": " + std::strerror(error));
    return source;
  }
  // A compressed file is not searched for a container; its Offset stays 0 and its Bytes are the
  // recorded size set above.
  if (source.Compression != TCompression::None) return source;
  source.Bytes = size;
  // Only a container row knows its header; a plain image and a raw CD scan start at 0.
  ContainerMatch match;
  const DetectResult found = DetectContainer(imagePath, match);
  // A virtual disk or split image is written through Disk, so its size is the disk's and not the
  // file's.
  if (!match.Layers.empty() && match.Disk) {
    source.Disk = match.Disk;
    source.Bytes = match.Disk->Size();
    source.Container = match.ContainerFormat;
    return source;
  }
  if (found == DetectResult::Found && match.Row >= 0 && match.DataOffset > 0) {
    // A header of 512 bytes in a file of 2048 gives Offset 512 and Bytes 1536. An offset beyond
    // the end is cut to the file size, which leaves 0 bytes instead of a negative count.
    source.Offset = std::min<std::int64_t>(match.DataOffset, size);
    source.Bytes = size - source.Offset;
    source.Container = match.Description;
  }
  return source;
}

tqJobCheck CheckWriteFits(const std::string& imagePath, const tqWriteSource& source, const std::string& device,
                          std::int64_t driveBytes, bool truncateAgreed) {
  // The unknown size -1 is below any drive size and so passes without a special case.
  if (source.Bytes <= driveBytes || truncateAgreed) return {};
  return Refuse(TJobRefusal::ImageTooLarge,
                imagePath + " (" + SizeText(source.Bytes) + ") is larger than " + device + " (" + SizeText(driveBytes) +
                    "): its last " + std::to_string(source.Bytes - driveBytes) + " bytes would not be written");
}

// ---- The capture's image file -------------------------------------------------

tqCaptureFile::~tqCaptureFile() {
  if (!m_partial.empty()) Remove();
}

bool tqCaptureFile::Create(const std::string& target, bool overwrite) {
  // Made absolute so that a later change of the working folder cannot move where Commit puts the
  // image.
  m_target = std::filesystem::absolute(target).string();
  m_overwrite = overwrite;
  // Stays in the target's folder because a rename works only within one file system.
  m_partial = m_target + ".partial-XXXXXX";
  // Replaces the X characters in m_partial itself, so the member then holds the name really
  // created.
  m_fd = ::mkostemp(m_partial.data(), O_CLOEXEC);
  if (m_fd < 0) {
    Error = "cannot create file " + target + ": " + std::strerror(errno);
    // No file was made, so there must be no name left for the destructor to unlink.
    m_partial.clear();
    return false;
  }
  // mkostemp creates the file for its owner alone. The umask can be read only by setting it, hence
  // the second call that restores it; a umask of 022 gives mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(m_fd, 0666 & ~mask);
  return true;
}

// Can be called again without effect, since both the descriptor and the name are reset.
void tqCaptureFile::Remove() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_partial.empty()) ::unlink(m_partial.c_str());
  m_partial.clear();
}

bool tqCaptureFile::Commit() {
  // True before Create and after an earlier Commit has placed or kept the file.
  if (m_partial.empty()) return false;
  // The data must reach the disk before the final name does, or a crash could leave that name on
  // an incomplete image. On failure m_partial stays set, so the temporary file is still deleted
  // later.
  if (::fsync(m_fd) != 0) {
    Error = "cannot write disk image to the destination file " + m_target + ": " + std::strerror(errno);
    return false;
  }
  ::close(m_fd);
  m_fd = -1;
  if (!PutInPlace()) return false;
  // The temporary name is gone by now; clearing it keeps the destructor from unlinking whatever
  // may take that name next.
  m_partial.clear();
  return true;
}

// The target may have changed since it was checked: the steps below decide
// again, each in one system call, so nothing but an agreed regular file is replaced.
bool tqCaptureFile::PutInPlace() {
  const auto kept = [this](const std::string& why) {
    // The message is built before m_partial is cleared, because it tells the user where the image
    // is.
    Error = m_target + " " + why + "; the image was kept as " + m_partial;
    m_partial.clear();  // not removed: the capture is the user's data
    return false;
  };
  // Succeeds only if nothing has the target's name; otherwise it fails with EEXIST and the
  // overwrite decision follows below.
  if (RenameWith(m_partial, m_target, RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (Unsupported(error)) {
    // Without renameat2: a hard link also refuses to replace anything.
    if (::link(m_partial.c_str(), m_target.c_str()) == 0) {
      ::unlink(m_partial.c_str());
      return true;
    }
    // From here on the error is that of link, where EEXIST again means that the target is taken.
    error = errno;
    // A file system with neither (FAT): look, then rename, the one step left open to a race.
    if (error == EPERM || error == ENOTSUP) {
      struct stat st {};
      if (::lstat(m_target.c_str(), &st) == 0) {
        // Joins the path that a refused renameat2 or link takes, so the overwrite rule is applied
        // in one place.
        error = EEXIST;
      } else if (errno == ENOENT && std::rename(m_partial.c_str(), m_target.c_str()) == 0) {
        return true;
      } else {
        error = errno;
      }
    }
  }
  if (error != EEXIST) return kept(std::string("could not be created: ") + std::strerror(error));
  if (!m_overwrite) return kept("was created by another program during the capture");
  // Swap the two names, then look at what came back: a regular file is the agreed
  // old image and goes; anything else is swapped back untouched.
  if (RenameWith(m_partial, m_target, RENAME_EXCHANGE) == 0) {
    if (IsRegularFile(m_partial)) {
      ::unlink(m_partial.c_str());
      return true;
    }
    // Gives the target its old occupant back, after which m_partial names the captured image
    // again, as the message says.
    RenameWith(m_partial, m_target, RENAME_EXCHANGE);
    return kept("is no longer a regular file and was not replaced");
  }
  if (!Unsupported(errno)) return kept(std::string("could not be replaced: ") + std::strerror(errno));
  // Without an exchange the old file can only be looked at before the rename that replaces it.
  if (!IsRegularFile(m_target)) return kept("is no longer a regular file and was not replaced");
  if (std::rename(m_partial.c_str(), m_target.c_str()) == 0) return true;
  return kept(std::string("could not be replaced: ") + std::strerror(errno));
}

}  // namespace vel
