// The extraction engine: walks entries of an open image, creates their folders and
// files below a destination and copies each file's data through the reader.
//
// The walk holds the open folder it writes into and creates everything relative to
// it (openat, never following a link), so its cost does not grow with depth.
// A file whose copy fails or is cancelled is deleted, so no partial file is left; a
// file being replaced is written under a temporary name and renamed over the old
// one only when all data arrived, so a failed copy never destroys it. Names written
// by the extraction are remembered per folder: a second entry whose name comes out
// the same on disk gets a unique form instead of replacing or skipping the first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/DateTime.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "extract/SafeFolders.h"
#include "extract/SafeNames.h"
#include "image/vel_DiskImage.h"

namespace vel {
namespace {

constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders deeper than this below the start give up their parent's descriptor while
// their contents are written and find it again through ".." afterwards, which
// keeps the descriptors held well below the usual limit of 1,024.
constexpr int kHeldFolders = 64;

bool IsStanding(OverwriteAnswer a) { return a == OverwriteAnswer::NoToAll || a == OverwriteAnswer::YesToAll; }

std::string TempName() {
  static const std::string prefix = ".vellicor-" + std::to_string(::getpid()) + "-";
  static std::atomic<unsigned> counter{0};
  return prefix + std::to_string(counter++) + ".part";
}

using FolderKey = std::pair<dev_t, ino_t>;

FolderKey KeyOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

bool ExistsAt(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return IncludeTrailingBackslash(folder) + name;
}

// An open folder of the destination tree that the walk writes into.
struct Place {
  int fd = -1;
  std::string path;  // for messages
  int depth = 0;     // 0: opened by SafeFolders, which owns the descriptor
  FolderKey key{};
};

class Extractor {
public:
  Extractor(velDiskImage& image, const std::string& destination, std::uint8_t flags, velDiskImageFile* base)
      : m_image(image), m_folders(destination), m_flags(flags), m_base(base) {
    m_image.BeginReadAhead();
  }
  ~Extractor() { m_image.EndReadAhead(); }
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // A top-level entry: its folders between the base and it are made first.
  bool Entry(velDiskImageFile& entry, OverwriteAnswer& answer, velDiskImageFile* base = nullptr) {
    if (!m_image.HasStream()) return false;
    if (!entry.IsFolder()) Notify(ExtractNotifyKind::FileBegins, entry.Name.Utf8());
    const std::vector<std::string> components = ParentComponents(entry, base ? base : m_base);
    bool created = false;
    Place parent{m_folders.Folder(components, components.size(), true, created),
                 m_folders.Join(components, components.size()), 0};
    if (parent.fd < 0) return Fail(parent.path, CannotCreateFolder | Errno(), answer);
    parent.key = KeyOf(parent.fd);
    if (created && !entry.IsFolder() && Notify(ExtractNotifyKind::FolderCreated, entry.Name.Utf8())) {
      answer = OverwriteAnswer::Cancel;
      return false;
    }
    const Given given = GivenName(entry);
    return Walk(entry, parent, answer, given, true);
  }

private:
  static std::uint32_t Errno() { return std::uint32_t(errno & 0xFFFFFF) << 8; }

  bool Notify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value = 0) {
    return m_image.RaiseExtractNotify(kind, path, value);
  }

  bool Short() const { return (m_flags & ShortNames) != 0; }

  // The name the naming rule gives an entry among its siblings.
  struct Given {
    std::string name;
    bool unsafe = false, numbered = false;
  };
  static Given GivenAt(const FolderNames& names, int i) {
    return {std::string(names.Name(i)), names.Unsafe(i), names.Numbered(i)};
  }

  // The names of a folder's children, kept for the folders of the top-level entries.
  const FolderNames& NamesOf(const velDiskImageFile& folder) {
    std::unique_ptr<FolderNames>& names = m_folderNames[&folder];
    if (!names) names = std::make_unique<FolderNames>(folder, Short());
    return *names;
  }
  Given GivenName(const velDiskImageFile& entry) {
    if (entry.Parent) {
      const int i = entry.Parent->IndexOf(entry.Name);
      if (i >= 0 && entry.Parent->Items(i) == &entry) return GivenAt(NamesOf(*entry.Parent), i);
    }
    Given given;
    given.name = SafeComponent(StoredName(entry, Short()), given.unsafe);
    return given;
  }

  // The on-disk names of the folders between base and the entry, each made safe.
  std::vector<std::string> ParentComponents(const velDiskImageFile& entry, const velDiskImageFile* base) {
    std::vector<std::string> components;
    if (m_flags & FlatNames) return components;
    for (const velDiskImageFile* p = entry.Parent; p && p != base; p = p->Parent) {
      if (Short() ? p->ShortName().empty() : p->Name.empty()) break;
      components.insert(components.begin(), GivenName(*p).name);
    }
    return components;
  }

  // The name the entry gets in the folder: the rule's, made unique again when this
  // extraction already wrote that name there (flat extraction, entries of several
  // folders named on one command). Reports a changed name.
  std::string DiskName(const velDiskImageFile& entry, const Place& place, const Given& given) {
    std::unordered_set<std::string>& written = m_written[place.key];
    std::string name = given.name;
    // A numbered form must be free on disk too; the plain one may stand from before.
    for (int n = 2; written.count(name) || (n > 2 && ExistsAt(place.fd, name)); ++n)
      name = NumberedName(given.name, n, entry.IsFolder());
    written.insert(name);
    if (name != given.name || given.numbered)
      Notify(ExtractNotifyKind::NameReplaced, JoinPath(place.path, name), NameTaken);
    else if (given.unsafe)
      Notify(ExtractNotifyKind::NameReplaced, JoinPath(place.path, name), UnsafeName);
    return name;
  }

  bool Walk(velDiskImageFile& entry, Place& place, OverwriteAnswer& answer, const Given& given,
            bool announced = false) {
    if (entry.IsFolder() && (m_flags & FlatNames)) return Children(entry, place, answer);
    const std::string name = DiskName(entry, place, given);
    if (entry.IsLink() && !(m_flags & NoLinks)) {
      // Made once everything that could be written through it is written.
      if (m_pendingLinks) {
        m_pendingLinks->push_back({&entry, name});
        return true;
      }
      return Link(entry, place, name, answer);
    }
    return entry.IsFolder() ? Folder(entry, place, name, answer) : File(entry, place, name, answer, announced);
  }

  bool Folder(velDiskImageFile& entry, Place& parent, const std::string& name, OverwriteAnswer& answer) {
    Place here{-1, JoinPath(parent.path, name), parent.depth + 1};
    if (parent.fd >= 0) {
      if (::mkdirat(parent.fd, name.c_str(), 0777) != 0 && errno != EEXIST) here.fd = -2;
      if (here.fd == -1) here.fd = ::openat(parent.fd, name.c_str(), kOpenFolder);
    }
    if (here.fd < 0) return Fail(here.path, CannotCreateFolder | Errno(), answer);
    here.key = KeyOf(here.fd);
    if (here.depth > kHeldFolders && parent.depth > 0) {
      ::close(parent.fd);
      parent.fd = -1;
    }
    const bool result = Children(entry, here, answer);
    // After the contents, whose writing changed the folder's time.
    if (m_flags & PreserveDates) SetModified(here.fd, entry.Modified());
    SetMode(here.fd, entry);
    if (parent.fd < 0) parent.fd = ::openat(here.fd, "..", kOpenFolder);
    m_written.erase(here.key);
    ::close(here.fd);
    return result;
  }

  // The folder's children into place; a standing answer or a cancel flows back.
  bool Children(velDiskImageFile& folder, Place& place, OverwriteAnswer& answer) {
    OverwriteAnswer local = IsStanding(answer) ? answer : OverwriteAnswer::None;
    bool result = true;
    std::vector<PendingLink> links;
    std::vector<PendingLink>* outer = std::exchange(m_pendingLinks, &links);
    const FolderNames names(folder, Short());
    for (int i = 0; i < folder.Count(); ++i) {
      velDiskImageFile& child = *folder.Items(i);
      if (child.IsFolderLink()) continue;
      const bool r = Walk(child, place, local, GivenAt(names, i));
      if (local == OverwriteAnswer::Cancel) {
        result = false;
        break;
      }
      result = result && r;
    }
    m_pendingLinks = outer;
    for (const PendingLink& link : links) {
      if (local == OverwriteAnswer::Cancel) break;
      result = Link(*link.entry, place, link.name, local) && result;
    }
    if (IsStanding(local) || local == OverwriteAnswer::Cancel) answer = local;
    return result;
  }

  // Reports an error on target; a handler that asks to stop turns it into a cancel.
  bool Fail(const std::string& target, std::uint32_t code, OverwriteAnswer& answer) {
    if (Notify(ExtractNotifyKind::ExtractError, target, code)) answer = OverwriteAnswer::Cancel;
    return false;
  }

  // The answer for a name that exists already: the standing one, else the
  // prompt's (No without a handler). A standing answer or a cancel flows back.
  OverwriteAnswer AskOverwrite(const std::string& target, const velDiskImageFile& entry, OverwriteAnswer& answer) {
    if (IsStanding(answer)) return answer;
    OverwriteAnswer local = OverwriteAnswer::No;
    if (m_image.OnOverwrite) m_image.OnOverwrite(m_image, target, entry, local);
    if (IsStanding(local) || local == OverwriteAnswer::Cancel) answer = local;
    return local;
  }

  static bool KeepsExisting(OverwriteAnswer a) { return a == OverwriteAnswer::No || a == OverwriteAnswer::NoToAll; }

  // Only a file or a link is replaced, never a folder.
  static bool Replaceable(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
  }

  // Puts temp in the place of name; false (and temp gone) when the rename fails.
  static bool RenameOver(int folder, const std::string& temp, const std::string& name, std::uint32_t& error) {
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) == 0) return true;
    error = Errno();
    ::unlinkat(folder, temp.c_str(), 0);
    return false;
  }

  // A new file is created under its own name at once, which is also the test
  // whether one exists; an existing file is replaced only through a temporary
  // file renamed over it once all data arrived.
  bool File(velDiskImageFile& entry, Place& place, const std::string& fileName, OverwriteAnswer& answer,
            bool announced) {
    const std::string name = entry.Name.Utf8();
    const std::string target = JoinPath(place.path, fileName);
    if (!announced) Notify(ExtractNotifyKind::FileBegins, name);
    if (place.fd < 0) return Fail(target, CannotCreateFile, answer);
    int fd = ::openat(place.fd, fileName.c_str(), kCreate, CreateMode(entry));
    std::string temp;
    if (fd < 0 && errno == EEXIST) {
      const OverwriteAnswer local = AskOverwrite(target, entry, answer);
      if (local == OverwriteAnswer::Cancel) return false;
      if (KeepsExisting(local)) {
        Notify(ExtractNotifyKind::FileLeftAlone, target);
        Notify(ExtractNotifyKind::BytesSkipped, name, std::uint32_t(entry.Size));
        return true;
      }
      if (!Replaceable(place.fd, fileName)) return Fail(target, CannotCreateFile, answer);
      temp = TempName();
      fd = ::openat(place.fd, temp.c_str(), kCreate, CreateMode(entry));
    }
    if (fd < 0) return Fail(target, CannotCreateFile | Errno(), answer);
    const std::string& written = temp.empty() ? fileName : temp;
    if (Notify(ExtractNotifyKind::FileBegins, target)) {
      ::close(fd);
      ::unlinkat(place.fd, written.c_str(), 0);
      answer = OverwriteAnswer::Cancel;
      return false;
    }
    if (const std::uint32_t error = WriteData(entry, fd); error != 0) {
      ::unlinkat(place.fd, written.c_str(), 0);
      return Fail(target, error, answer);
    }
    if (std::uint32_t error = 0; !temp.empty() && !RenameOver(place.fd, temp, fileName, error))
      return Fail(target, CannotCreateFile | error, answer);
    if (Notify(ExtractNotifyKind::FileDone, target)) answer = OverwriteAnswer::Cancel;
    return true;
  }

  // The entry's data into fd, then its date and permissions; fd is closed.
  // 0 when everything arrived, else the error to report.
  std::uint32_t WriteData(velDiskImageFile& entry, int fd) {
    velFdStream stream(fd);
    if (entry.Size > 0) stream.Expect(std::uint64_t(entry.Size));
    bool copied = m_image.ExtractToStream(entry, stream);
    stream.EndReserve();
    if (copied && (m_flags & PreserveDates)) SetModified(fd, entry.Modified());
    // The file was made with its mode; only bits the umask took need setting again.
    if (copied && (CreateMode(entry) & ProcessUmask()) != 0) SetMode(fd, entry);
    int writeError = stream.Errno();
    if (::close(fd) != 0 && copied) {
      writeError = errno;
      copied = false;
    }
    if (copied) return 0;
    return writeError ? CannotWriteData | (std::uint32_t(writeError & 0xFFFFFF) << 8) : CannotReadData;
  }

  // A symbolic link as stored, whatever it points at: nothing is written through it.
  // One standing in the way is replaced through a temporary link renamed over it.
  bool Link(const velDiskImageFile& entry, Place& place, const std::string& linkName, OverwriteAnswer& answer) {
    const std::string target = JoinPath(place.path, linkName);
    Notify(ExtractNotifyKind::FileBegins, entry.Name.Utf8());
    if (place.fd < 0) return Fail(target, CannotCreateFile, answer);
    const char* stored = entry.LinkTarget().c_str();
    if (::symlinkat(stored, place.fd, linkName.c_str()) != 0) {
      if (errno != EEXIST) return Fail(target, CannotCreateFile | Errno(), answer);
      const OverwriteAnswer local = AskOverwrite(target, entry, answer);
      if (local == OverwriteAnswer::Cancel) return false;
      if (KeepsExisting(local)) {
        Notify(ExtractNotifyKind::FileLeftAlone, target);
        return true;
      }
      if (!Replaceable(place.fd, linkName)) return Fail(target, CannotCreateFile, answer);
      const std::string temp = TempName();
      if (::symlinkat(stored, place.fd, temp.c_str()) != 0) return Fail(target, CannotCreateFile | Errno(), answer);
      if (std::uint32_t error = 0; !RenameOver(place.fd, temp, linkName, error))
        return Fail(target, CannotCreateFile | error, answer);
    }
    if (Notify(ExtractNotifyKind::FileDone, target)) answer = OverwriteAnswer::Cancel;
    return true;
  }

  // The mode a new file is made with: the permission bits the image records, or
  // 0666 (less the umask) when it records none.
  static mode_t CreateMode(const velDiskImageFile& entry) {
    return entry.Mode != 0 ? mode_t(entry.Mode & 0777) : mode_t(0666);
  }

  // The process's umask, read once from /proc (setting and restoring it would race
  // with other threads making files).
  static mode_t ProcessUmask() {
    static const mode_t mask = [] {
      std::FILE* f = std::fopen("/proc/self/status", "r");
      unsigned value = 077;  // unknown: assume the strictest, so the mode is set again
      if (!f) return mode_t(value);
      char line[256];
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &value) == 1) break;
      std::fclose(f);
      return mode_t(value & 0777);
    }();
    return mask;
  }

  // The permission bits the image records, without set-user-id, set-group-id and sticky.
  static void SetMode(int fd, const velDiskImageFile& entry) {
    if (entry.Mode != 0) ::fchmod(fd, entry.Mode & 0777);
  }

  // The entry's date (local time) to the second; FAT dates come in 2-second steps
  // already. Dates outside 1980-2107 leave the file's own time.
  static void SetModified(int fd, TDateTime modified) {
    const DateTimeParts p = DecodeDateTime(modified);
    if (p.year < 1980 || p.year > 2107) return;
    // The local-time conversion looks at the time zone file on every call; the
    // files of an image mostly share few dates, so the last answer is kept.
    static TDateTime lastValue = -1;
    static std::int64_t lastUnix = 0;
    if (modified != lastValue) {
      lastUnix = LocalDateTimeToUnix(modified);
      lastValue = modified;
    }
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = lastUnix;
    times[1].tv_nsec = 0;
    ::futimens(fd, times);
  }

  velDiskImage& m_image;
  SafeFolders m_folders;
  std::uint8_t m_flags;
  velDiskImageFile* m_base;
  std::map<FolderKey, std::unordered_set<std::string>> m_written;  // names written, per open folder
  std::unordered_map<const velDiskImageFile*, std::unique_ptr<FolderNames>> m_folderNames;
  struct PendingLink {
    const velDiskImageFile* entry;
    std::string name;
  };
  std::vector<PendingLink>* m_pendingLinks = nullptr;  // links of the folder being written
};

std::int32_t FileCount(const velDiskImageFile& e) {
  if (!e.IsFolder()) return 1;
  std::int64_t folders = 0, files = 0;
  e.CountEntries(folders, files);
  return std::int32_t(files);
}

}  // namespace

bool velDiskImage::ExtractEntry(velDiskImageFile* entry, const std::string& destination, OverwriteAnswer& answer,
                                std::uint8_t flags, velDiskImageFile* base) {
  if (!entry) return false;
  Extractor extractor(*this, destination, flags, base ? base : GetRoot());
  return extractor.Entry(*entry, answer);
}

bool velDiskImage::ExtractEntries(const std::vector<velDiskImageFile*>& entries, const std::string& destination,
                                  OverwriteAnswer& answer, std::uint8_t flags) {
  Extractor extractor(*this, destination, flags, GetRoot());
  bool result = true;
  for (velDiskImageFile* e : entries) {
    result = (e && extractor.Entry(*e, answer, e->Parent)) && result;
    if (answer == OverwriteAnswer::Cancel) break;
  }
  return result;
}

bool velDiskImage::ExtractNames(const std::vector<std::u16string>& names, const std::string& destination, bool prompt,
                                velDiskImageFile* base, std::uint8_t flags) {
  if (!base) base = GetRoot();
  std::vector<velDiskImageFile*> entries;
  for (const auto& name : names) {
    velDiskImageFile* e = base->FindChild(name);
    if (!e) e = base->FindEntry(name);
    if (!e || !e->IsFolderLink()) entries.push_back(e);
  }
  OverwriteAnswer answer = prompt ? OverwriteAnswer::None : OverwriteAnswer::YesToAll;
  if (OnExtractBegin) {
    std::int64_t total = 0;
    std::int32_t files = 0;
    for (const velDiskImageFile* e : entries) {
      if (!e) continue;
      total = AddSizes(total, e->TotalSize());
      files += FileCount(*e);
    }
    OnExtractBegin(*this, files, total);
  }
  Extractor extractor(*this, destination, flags, base);
  bool result = true;
  for (velDiskImageFile* e : entries) {
    result = (e && extractor.Entry(*e, answer)) && result;
    if (answer == OverwriteAnswer::Cancel) break;
  }
  if (OnExtractEnd) OnExtractEnd(*this);
  return result && answer != OverwriteAnswer::Cancel;
}

bool velDiskImage::ExtractBranch(velDiskImageFile* entry, const std::string& destination, bool prompt,
                                 velDiskImageFile* base, std::uint8_t flags) {
  if (!base) base = GetRoot();
  OverwriteAnswer answer = prompt ? OverwriteAnswer::None : OverwriteAnswer::YesToAll;
  if (OnExtractBegin && entry) OnExtractBegin(*this, FileCount(*entry), entry->TotalSize());
  bool result = false;
  if (entry) {
    Extractor extractor(*this, destination, flags, base);
    result = extractor.Entry(*entry, answer);
  }
  if (OnExtractEnd) OnExtractEnd(*this);
  return result && answer != OverwriteAnswer::Cancel;
}

bool velDiskImage::ExtractAll(const std::string& destination, std::uint8_t flags) {
  velDiskImageFile* root = GetRoot();
  std::vector<std::u16string> names;
  for (int i = 0; i < root->Count(); ++i) names.push_back(root->Items(i)->Name.str());
  return ExtractNames(names, destination, true, root, flags);
}

}  // namespace vel
