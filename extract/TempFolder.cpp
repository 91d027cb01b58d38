#include "extract/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/Paths.h"

namespace vel {
namespace {

constexpr std::int64_t kNoFolder = -1;
constexpr std::uint32_t kLargestId = 2147483646;
// Far deeper than any extracted tree; keeps the removal's recursion bounded.
constexpr int kMaxRemoveDepth = 4096;

std::int64_t g_tempFolderId = kNoFolder;
std::string g_base;

std::string EightHexDigits(std::uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%.8X", id);
  return text;
}

// A real folder (not a link) that nobody but this user or root controls: another
// user owning it could swap our run folder for a link.
bool TrustedFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::getuid() || st.st_uid == 0;
}

// The folder that holds the runs' folders. The shared one is sticky and open to all
// users, like the system's temporary folder; when another user holds it, this
// user's own is used.
std::string ChooseBase() {
  const std::string shared = SystemTempFolder() + "$Vellicor$";
  if (::mkdir(shared.c_str(), 0700) == 0) ::chmod(shared.c_str(), 01777);
  if (TrustedFolder(shared)) return shared + "/";
  const std::string own = shared + "-" + std::to_string(::getuid());
  ::mkdir(own.c_str(), 0700);
  if (TrustedFolder(own)) return own + "/";
  // Both names are taken by someone else: a fresh folder nobody else can hold.
  std::string unique = shared + "-XXXXXX";
  if (::mkdtemp(unique.data())) return unique + "/";
  return own + "/";
}

void PickRunFolder() {
  g_base = ChooseBase();
  std::mt19937 random(std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      std::uint32_t(::getpid()));
  std::uniform_int_distribution<std::uint32_t> ids(0, kLargestId);
  // mkdir either makes a folder nobody had or fails: two runs never share one.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::uint32_t id = ids(random);
    g_tempFolderId = id;
    if (::mkdir((g_base + EightHexDigits(id)).c_str(), 0700) == 0 || errno != EEXIST) return;
  }
}

// Opens a folder without following a link in its last component.
int OpenFolderAt(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void DeleteContents(int folder, int depth) {
  // Extracted folders may carry read-only modes from the image.
  struct stat st {};
  if (::fstat(folder, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 0700) != 0700)
    ::fchmod(folder, (st.st_mode & 07777) | 0700);
  std::vector<std::string> names;
  const int listing = ::dup(folder);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat child {};
    if (::fstatat(folder, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(child.st_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
      continue;
    }
    if (depth >= kMaxRemoveDepth) continue;
    const int sub = OpenFolderAt(folder, name.c_str());
    if (sub < 0) continue;
    DeleteContents(sub, depth + 1);
    ::close(sub);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::string SystemTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return IncludeTrailingBackslash(tmp && *tmp ? tmp : "/tmp");
}

std::string TempFolder() {
  if (g_tempFolderId == kNoFolder) PickRunFolder();
  const std::string folder = g_base + EightHexDigits(std::uint32_t(g_tempFolderId));
  ::mkdir(g_base.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  return folder + "/";
}

void RemoveTempFolder() {
  if (g_tempFolderId == kNoFolder) return;
  DeleteFolderTree(g_base + EightHexDigits(std::uint32_t(g_tempFolderId)));
  g_tempFolderId = kNoFolder;
}

void DeleteFolderTree(const std::string& path) {
  std::string folder = path;
  // A trailing "/" would make the open below follow a link.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return;
  const int fd = OpenFolderAt(AT_FDCWD, folder.c_str());
  if (fd < 0) return;
  DeleteContents(fd, 0);
  ::close(fd);
  ::rmdir(folder.c_str());
}

}  // namespace vel
