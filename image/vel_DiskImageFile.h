#pragma once
// One file or folder of an image. A folder is also the ordered list of its children,
// each filed under its Name; names are unique by exact UTF-16 comparison.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompactString.h"
#include "common/DateTime.h"
#include "image/EntryName.h"

namespace vel {

enum DamageBits : std::uint32_t {
  DamageStartBeyondImage = 0x01,
  DamageEndBeyondImage = 0x02,
  DamageDataBeyondImage = 0x04,
  DamageBrokenChain = 0x08,
  DamageFolder = 0x10,
  DamageName = 0x20,               // the stored name was cut (too long for any file system)
  DamageCompressed = 0x40,         // compressed data whose header or block table cannot be used
  DamageCaptureSectors = 0x80,     // the capture's map says sectors of its data could not be read
  DamageContainerSectors = 0x100,  // sectors of its data cannot be read from the container holding the disk
};

enum AttributeBits : std::uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolumeLabel = 0x08,
  AttrFolder = 0x10,
  AttrArchive = 0x20,
};

// Result codes shared by the entry list and the image.
enum EntryResult : int { EntryAdded = 0, FolderMissing = 1, NameExists = 2, CannotOpen = 3 };

class velDiskImageFile {
public:
  velDiskImageFile();
  ~velDiskImageFile();
  velDiskImageFile(const velDiskImageFile&) = delete;
  velDiskImageFile& operator=(const velDiskImageFile&) = delete;
  // Entries made with new come from pooled blocks of their size, without a heap
  // block's header and rounding each; any thread may make and destroy them.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  std::int64_t Size = 0;
  std::int64_t FirstBlock = 0;
  velDiskImageFile* Parent = nullptr;

private:
  // The children in their order, with an open-addressing index of name hashes beside
  // them once the folder is large enough for a linear search to hurt. A slot holds a
  // child's index + 1 (0 is a free slot) in its low indexBits and the top bits of the
  // name's hash above them, so that a probe rarely looks at a child of another name:
  // 16-bit slots with a 4-bit tag while the folder has fewer than 4,095 children,
  // plain 16-bit slots below 65,535, 32-bit ones past that.
  struct ChildList {
    std::vector<std::unique_ptr<velDiskImageFile>> items;
    std::vector<std::uint16_t> slots16;
    std::vector<std::uint32_t> slots32;
    unsigned indexBits = 16;

    bool Indexed() const { return !slots16.empty() || !slots32.empty(); }
    std::size_t SlotCount() const { return slots16.size() + slots32.size(); }
    // Calls f with the slots in use (the 16-bit ones when there are none).
    template <class F>
    decltype(auto) WithSlots(F&& f) {
      return slots32.empty() ? f(slots16) : f(slots32);
    }
    template <class F>
    decltype(auto) WithSlots(F&& f) const {
      return slots32.empty() ? f(slots16) : f(slots32);
    }
  };

  struct Side {
    CompactString shortName, linkTarget;
    std::unique_ptr<ChildList> children;
    TDateTime created = 0, accessed = 0;

    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
  };
  TDateTime m_modified = 0;
  // What few entries have: a short name, a link target, children, a creation or
  // access date of its own. Allocated on the first of them.
  std::unique_ptr<Side> m_side;

public:
  std::uint32_t RecordOffset = 0;
  std::uint16_t DamageFlags = 0;  // DamageBits
  std::uint16_t Mode = 0;         // POSIX permission bits (07777) the image records; 0: none recorded
  EntryName Name;
  std::uint8_t Attributes = 0;
  bool Damaged : 1 = true;
  bool Incomplete : 1 = false;

private:
  // The creation and access dates are kept apart only where they differ from the
  // modification date (on a CD they never do).
  bool m_ownCreated : 1 = false;
  bool m_ownAccessed : 1 = false;

public:
  // The three dates (0 until set), each independent of the others.
  TDateTime Created() const;
  TDateTime Modified() const { return m_modified; }
  TDateTime Accessed() const;
  void SetCreated(TDateTime date);
  void SetModified(TDateTime date);
  void SetAccessed(TDateTime date);
  void SetDates(TDateTime created, TDateTime modified, TDateTime accessed);

  // UTF-8; a FAT 8.3 name, empty where there is none (CD).
  const CompactString& ShortName() const;
  void SetShortName(std::string_view name);
  // A symbolic link's target, as stored; empty for anything else.
  const CompactString& LinkTarget() const;
  void SetLinkTarget(std::string_view target);

  bool IsFolder() const { return (Attributes & AttrFolder) != 0; }
  bool IsLink() const { return !LinkTarget().empty(); }
  bool IsDotDot() const { return Name == u".."; }
  bool IsDot() const { return Name == u"."; }
  // The "." and ".." folder records that link a folder to itself and its parent.
  bool IsFolderLink() const { return IsFolder() && (IsDot() || IsDotDot()); }

  // Resets every field (Damaged becomes true) and destroys all children.
  void Clear();

  int Count() const {
    const ChildList* list = Children();
    return list ? int(list->items.size()) : 0;
  }
  // The i-th child; throws std::out_of_range "FileList Index (%d) is out of bounds".
  velDiskImageFile* Items(int i) const {
    const ChildList* list = Children();
    if (!list || i < 0 || std::size_t(i) >= list->items.size()) ThrowOutOfRange(i);
    return list->items[std::size_t(i)].get();
  }
  // The index of the child with exactly this name, or -1.
  int IndexOf(std::u16string_view name) const;
  int IndexOf(const EntryName& name) const;
  velDiskImageFile* FindChild(std::u16string_view name) const;

  // Path of Names separated by "\"; none when a step is missing or not a folder.
  velDiskImageFile* FindEntry(std::u16string_view path) const;
  // Files entry under its own Name in this folder, never splitting it: 0 added or
  // 2 the name exists. On success the folder owns the entry and is its Parent.
  int AddChild(std::unique_ptr<velDiskImageFile>& entry);
  // Gives back the room the child list grew into beyond its children: for a
  // reader, once a folder's records are all added.
  void FitChildren() {
    if (ChildList* list = Children()) list->items.shrink_to_fit();
  }
  // Walks path ("\"-separated) and files entry under the last name: 0, 1 a folder
  // on the way is missing, or 2. The caller keeps an entry that was not added.
  int AddEntry(std::u16string_view path, std::unique_ptr<velDiskImageFile>& entry);
  // 0 done, 1 index outside the list.
  int DeleteEntry(int i);

  void CountEntries(std::int64_t& folders, std::int64_t& files) const;
  std::int64_t TotalSize() const;
  // Sorts this folder and every folder below: "..", folders, files, each group in
  // the user's locale order.
  void SortTree();

  static std::u16string RelativeName(const velDiskImageFile* entry, const velDiskImageFile* base);
  static std::string RelativeShortName(const velDiskImageFile* entry, const velDiskImageFile* base);

private:
  ChildList* Children() const { return m_side ? m_side->children.get() : nullptr; }
  [[noreturn]] static void ThrowOutOfRange(int i);
  void RebuildIndex();
  Side& MakeSide();
};

// a + b for sizes from an image (each 0 or more), held at the largest value where
// the sum would overflow: two files of 2^63 - 1 bytes are possible on paper.
inline std::int64_t AddSizes(std::int64_t a, std::int64_t b) { return b > 0 && a > INT64_MAX - b ? INT64_MAX : a + b; }

// "." and ".." name only the folder links. An entry read from the image under one
// of them (a crafted record) would hide behind the links with everything in it: it
// gets the name it is extracted under, "_" or "__". True when it was renamed; the
// reader marks it damaged.
bool RenameReservedName(velDiskImageFile& entry);

// The locale comparison of two names (CompareNamesLocale of their UTF-16 units).
int CompareEntryNames(const EntryName& a, const EntryName& b);

// The order of two children of one folder: "..", then folders, then files, then the
// locale comparison of their names.
int CompareEntries(const velDiskImageFile& a, const velDiskImageFile& b);

}  // namespace vel
