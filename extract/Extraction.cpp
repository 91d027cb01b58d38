// The extraction engine: walks entries of an open image, creates their folders and
// files below a destination and copies each file's data through the reader.
//
// A file whose copy fails or is cancelled is deleted, so no partial file is left; a
// file being replaced is written under a temporary name and renamed over the old
// one only when all data arrived, so a failed copy never destroys it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/DateTime.h"
#include "common/Text.h"
#include "extract/SafeFolders.h"
#include "image/vel_DiskImage.h"

namespace vel {
namespace {

bool IsStanding(OverwriteAnswer a) { return a == OverwriteAnswer::NoToAll || a == OverwriteAnswer::YesToAll; }

std::string TempName() {
  static const std::string prefix = ".vellicor-" + std::to_string(::getpid()) + "-";
  static std::atomic<unsigned> counter{0};
  return prefix + std::to_string(counter++) + ".part";
}

class Extractor {
public:
  Extractor(velDiskImage& image, const std::string& destination, std::uint8_t flags, velDiskImageFile* base)
      : m_image(image), m_folders(destination), m_flags(flags), m_base(base) {}

  bool Entry(velDiskImageFile& entry, OverwriteAnswer& answer) {
    if (!m_image.HasStream()) return false;
    bool replaced = false;
    const std::vector<std::string> components = Components(entry, replaced);
    return entry.IsFolder() ? Folder(entry, components, replaced, answer) : File(entry, components, replaced, answer);
  }

private:
  bool Notify(ExtractNotifyKind kind, const std::string& path, std::uint32_t value = 0) {
    return m_image.RaiseExtractNotify(kind, path, value);
  }

  std::string NameOf(const velDiskImageFile& e) const {
    return (m_flags & ShortNames) ? e.ShortName : Utf16ToUtf8(e.Name);
  }

  // The on-disk path components of an entry below the destination, each made safe.
  std::vector<std::string> Components(const velDiskImageFile& entry, bool& replaced) const {
    std::vector<const velDiskImageFile*> chain{&entry};
    if (!(m_flags & FlatNames)) {
      for (const velDiskImageFile* p = entry.Parent; p && p != m_base; p = p->Parent) {
        if ((m_flags & ShortNames) ? p->ShortName.empty() : p->Name.empty()) break;
        chain.push_back(p);
      }
    }
    std::vector<std::string> components;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      bool r = false;
      components.push_back(SafeComponent(NameOf(**it), r));
      if (*it == &entry) replaced = r;
    }
    return components;
  }

  bool Folder(velDiskImageFile& entry, const std::vector<std::string>& components, bool replaced,
              OverwriteAnswer& answer) {
    bool created = false;
    if (m_folders.Folder(components, components.size(), true, created) < 0) {
      if (Notify(ExtractNotifyKind::ExtractError, m_folders.Join(components, components.size()), CannotCreateFolder))
        answer = OverwriteAnswer::Cancel;
      return false;
    }
    if (replaced) Notify(ExtractNotifyKind::NameReplaced, m_folders.Join(components, components.size()));
    OverwriteAnswer local = IsStanding(answer) ? answer : OverwriteAnswer::None;
    bool result = true;
    for (int i = 0; i < entry.Count(); ++i) {
      velDiskImageFile& child = *entry.Items(i);
      if (child.IsFolderLink()) continue;
      const bool r = Entry(child, local);
      if (local == OverwriteAnswer::Cancel) {
        result = false;
        break;
      }
      result = result && r;
    }
    if (IsStanding(local) || local == OverwriteAnswer::Cancel) answer = local;
    return result;
  }

  bool File(velDiskImageFile& entry, const std::vector<std::string>& components, bool replaced,
            OverwriteAnswer& answer) {
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const std::string name = Utf16ToUtf8(entry.Name);
    const std::size_t depth = components.size() - 1;
    const std::string& fileName = components.back();
    const std::string target = m_folders.Join(components, components.size());
    OverwriteAnswer local = IsStanding(answer) ? answer : OverwriteAnswer::None;
    auto fail = [&](std::uint32_t code, const std::string& path) {
      if (Notify(ExtractNotifyKind::ExtractError, path, code)) answer = OverwriteAnswer::Cancel;
      return false;
    };

    Notify(ExtractNotifyKind::FileBegins, name);
    // A new file is created under its own name at once, which is also the test
    // whether one exists; an existing file is replaced only through a temporary
    // file renamed over it once all data arrived.
    bool created = false;
    int folder = m_folders.Folder(components, depth, false, created);
    int fd = folder >= 0 ? ::openat(folder, fileName.c_str(), kCreate, 0666) : -1;
    const bool exists = folder >= 0 && fd < 0 && errno == EEXIST;
    if (exists) {
      if (local == OverwriteAnswer::None) {
        local = OverwriteAnswer::No;
        if (m_image.OnOverwrite) m_image.OnOverwrite(m_image, target, local);
        if (IsStanding(local)) answer = local;
        if (local == OverwriteAnswer::Cancel) {
          answer = OverwriteAnswer::Cancel;
          return false;
        }
      }
      if (local == OverwriteAnswer::No || local == OverwriteAnswer::NoToAll) {
        Notify(ExtractNotifyKind::FileLeftAlone, target);
        Notify(ExtractNotifyKind::BytesSkipped, name, std::uint32_t(entry.Size));
        return true;
      }
    }
    if (folder < 0) {
      folder = m_folders.Folder(components, depth, true, created);
      if (folder < 0) return fail(CannotCreateFolder, m_folders.Join(components, depth));
      if (created && Notify(ExtractNotifyKind::FolderCreated, name)) {
        answer = OverwriteAnswer::Cancel;
        return false;
      }
      fd = ::openat(folder, fileName.c_str(), kCreate, 0666);
    }
    std::string temp;
    if (exists) {
      struct stat st {};
      if (::fstatat(folder, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return fail(CannotCreateFile, target);
      temp = TempName();
      fd = ::openat(folder, temp.c_str(), kCreate, 0666);
    }
    if (fd < 0) return fail(CannotCreateFile, target);
    const std::string& written = temp.empty() ? fileName : temp;
    if (replaced) Notify(ExtractNotifyKind::NameReplaced, target);
    if (Notify(ExtractNotifyKind::FileBegins, target)) {
      ::close(fd);
      ::unlinkat(folder, written.c_str(), 0);
      answer = OverwriteAnswer::Cancel;
      return false;
    }
    velFdStream stream(fd);
    bool copied = m_image.ExtractToStream(entry, stream);
    if (copied && (m_flags & PreserveDates)) SetModified(fd, entry.Modified);
    copied = (::close(fd) == 0) && copied;
    if (!copied) {
      ::unlinkat(folder, written.c_str(), 0);
      return fail(CannotReadData, target);
    }
    if (!temp.empty() && ::renameat(folder, temp.c_str(), folder, fileName.c_str()) != 0) {
      ::unlinkat(folder, temp.c_str(), 0);
      return fail(CannotCreateFile, target);
    }
    if (Notify(ExtractNotifyKind::FileDone, target)) answer = OverwriteAnswer::Cancel;
    return true;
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
      total += e->TotalSize();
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
  for (int i = 0; i < root->Count(); ++i) names.push_back(root->Items(i)->Name);
  return ExtractNames(names, destination, true, root, flags);
}

}  // namespace vel
