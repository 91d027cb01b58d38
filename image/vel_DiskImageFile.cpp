#include "image/vel_DiskImageFile.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "common/Text.h"

namespace vel {

// The children in their order, with an open-addressing index of name hashes beside
// them once the folder is large enough for a linear search to hurt.
struct velDiskImageFile::ChildList {
  std::vector<std::unique_ptr<velDiskImageFile>> items;
  std::vector<std::uint32_t> slots;  // child index + 1; 0 is a free slot
};

struct velDiskImageFile::Side {
  CompactString shortName, linkTarget;
  std::unique_ptr<ChildList> children;
};

namespace {

constexpr std::size_t kIndexThreshold = 8;

void InsertSlot(std::vector<std::uint32_t>& slots, std::size_t hash, std::uint32_t index) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    if (slots[s] == 0) {
      slots[s] = index + 1;
      return;
    }
  }
}

int SortGroup(const velDiskImageFile& e) { return e.IsDotDot() ? 0 : (e.IsFolder() ? 1 : 2); }

const CompactString kNoString;

}  // namespace

velDiskImageFile::velDiskImageFile() = default;
velDiskImageFile::~velDiskImageFile() = default;

velDiskImageFile::Side& velDiskImageFile::MakeSide() {
  if (!m_side) m_side = std::make_unique<Side>();
  return *m_side;
}

velDiskImageFile::ChildList* velDiskImageFile::Children() const { return m_side ? m_side->children.get() : nullptr; }

const CompactString& velDiskImageFile::ShortName() const { return m_side ? m_side->shortName : kNoString; }

void velDiskImageFile::SetShortName(std::string_view name) {
  if (!name.empty() || m_side) MakeSide().shortName = name;
}

const CompactString& velDiskImageFile::LinkTarget() const { return m_side ? m_side->linkTarget : kNoString; }

void velDiskImageFile::SetLinkTarget(std::string_view target) {
  if (!target.empty() || m_side) MakeSide().linkTarget = target;
}

void velDiskImageFile::Clear() {
  Name.clear();
  Size = 0;
  Created = Modified = Accessed = 0;
  FirstBlock = 0;
  RecordOffset = 0;
  DamageFlags = 0;
  Attributes = 0;
  Damaged = true;
  Incomplete = false;
  Mode = 0;
  Parent = nullptr;
  m_side.reset();
}

int velDiskImageFile::Count() const {
  const ChildList* list = Children();
  return list ? int(list->items.size()) : 0;
}

velDiskImageFile* velDiskImageFile::Items(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("FileList Index (" + std::to_string(i) + ") is out of bounds");
  return Children()->items[std::size_t(i)].get();
}

void velDiskImageFile::RebuildIndex() {
  auto& list = *Children();
  list.slots.clear();
  if (list.items.size() <= kIndexThreshold) return;
  std::size_t size = 16;
  while (size < list.items.size() * 2) size *= 2;
  list.slots.assign(size, 0);
  for (std::uint32_t i = 0; i < list.items.size(); ++i) InsertSlot(list.slots, list.items[i]->Name.Hash(), i);
}

// The index of the child named name, whose hash is hash (unused by a folder too
// small for its index), or -1.
template <class Name>
static int FindIn(const std::vector<std::unique_ptr<velDiskImageFile>>& items, const std::vector<std::uint32_t>& slots,
                  const Name& name, std::size_t hash) {
  if (slots.empty()) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i]->Name == name) return int(i);
    return -1;
  }
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = hash & mask; slots[s] != 0; s = (s + 1) & mask) {
    const std::uint32_t i = slots[s] - 1;
    if (items[i]->Name == name) return int(i);
  }
  return -1;
}

int velDiskImageFile::IndexOf(std::u16string_view name) const {
  const ChildList* list = Children();
  if (!list) return -1;
  return FindIn(list->items, list->slots, name, list->slots.empty() ? 0 : EntryName::Hash(name));
}

int velDiskImageFile::IndexOf(const EntryName& name) const {
  const ChildList* list = Children();
  if (!list) return -1;
  return FindIn(list->items, list->slots, name, list->slots.empty() ? 0 : name.Hash());
}

velDiskImageFile* velDiskImageFile::FindChild(std::u16string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : Children()->items[std::size_t(i)].get();
}

velDiskImageFile* velDiskImageFile::FindEntry(std::u16string_view path) const {
  const velDiskImageFile* folder = this;
  for (;;) {
    const std::size_t sep = path.find(u'\\');
    velDiskImageFile* child = folder->FindChild(path.substr(0, sep));
    if (sep == std::u16string_view::npos || !child) return child;
    folder = child;
    path.remove_prefix(sep + 1);
  }
}

int velDiskImageFile::AddChild(std::unique_ptr<velDiskImageFile>& entry) {
  ChildList* list = Children();
  if (!list) {
    Side& side = MakeSide();
    side.children = std::make_unique<ChildList>();
    list = side.children.get();
  }
  const std::size_t count = list->items.size();
  const std::size_t hash = count > kIndexThreshold ? entry->Name.Hash() : 0;
  if (FindIn(list->items, list->slots, entry->Name, hash) >= 0) return NameExists;
  entry->Parent = this;
  list->items.push_back(std::move(entry));
  if (count + 1 > kIndexThreshold) {
    if (list->slots.size() < (count + 1) * 2)
      RebuildIndex();
    else
      InsertSlot(list->slots, hash, std::uint32_t(count));
  }
  return EntryAdded;
}

int velDiskImageFile::AddEntry(std::u16string_view path, std::unique_ptr<velDiskImageFile>& entry) {
  velDiskImageFile* folder = this;
  for (std::size_t sep; (sep = path.find(u'\\')) != std::u16string_view::npos; path.remove_prefix(sep + 1)) {
    folder = folder->FindChild(path.substr(0, sep));
    if (!folder) return FolderMissing;
  }
  entry->Name = path;
  return folder->AddChild(entry);
}

int velDiskImageFile::DeleteEntry(int i) {
  if (i < 0 || i >= Count()) return 1;
  auto& items = Children()->items;
  items.erase(items.begin() + i);
  RebuildIndex();
  return 0;
}

void velDiskImageFile::CountEntries(std::int64_t& folders, std::int64_t& files) const {
  for (int i = 0; i < Count(); ++i) {
    const velDiskImageFile& child = *Children()->items[std::size_t(i)];
    if (!child.IsFolder()) {
      ++files;
    } else if (!child.IsDotDot() && !child.IsDot()) {
      ++folders;
      child.CountEntries(folders, files);
    }
  }
}

std::int64_t velDiskImageFile::TotalSize() const {
  if (!IsFolder()) return Size;
  // Sizes come from the image: a sum past the largest value is held there.
  std::int64_t total = 0;
  for (int i = 0; i < Count(); ++i) {
    total = AddSizes(total, Children()->items[std::size_t(i)]->TotalSize());
  }
  return total;
}

void velDiskImageFile::SortTree() {
  ChildList* list = Children();
  if (!list) return;
  auto& items = list->items;
  if (items.size() > 1) {
    // One collation key per name, all in one arena, keeps a large folder's sort at
    // memcmp speed without an allocation per name.
    struct Keyed {
      int group;
      std::uint32_t index;
      std::size_t offset, length;
      bool fast;
    };
    std::string arena;
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    // Fast keys where a name takes one. The few names that do not (a folder of
    // users' files has some outside ASCII) are compared by the collator itself:
    // both orders agree on the names that take fast keys, so one sort mixes them.
    // Where many names take no fast key, the collator's keys are cheaper. So they
    // are for small trees: making sure that the fast keys sort as the collator does
    // costs some ten thousand of its keys, once, so a floppy never asks for them.
    constexpr std::size_t kFastFolder = 1024, kFastTree = 16384;
    static std::atomic<std::size_t> sortedNames{0};
    const std::size_t before = sortedNames.fetch_add(items.size(), std::memory_order_relaxed);
    const bool tryFast = items.size() >= kFastFolder || before + items.size() >= kFastTree;
    std::size_t slow = 0;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
      const int group = SortGroup(*items[i]);
      const std::size_t offset = arena.size();
      const bool fast = group == 0 || (tryFast && items[i]->Name.WithUtf16([&](std::u16string_view name) {
                          return AppendFastCollationKey(name, arena);
                        }));
      slow += fast ? 0 : 1;
      keyed.push_back({group, i, offset, arena.size() - offset, fast});
    }
    if (slow > items.size() / 8 || !tryFast) {
      arena.clear();
      for (Keyed& k : keyed) {
        k.offset = arena.size();
        if (k.group != 0)
          items[k.index]->Name.WithUtf16([&](std::u16string_view name) { AppendCollationKey(name, arena); });
        k.length = arena.size() - k.offset;
        k.fast = true;
      }
    }
    const std::string_view keys(arena);
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.group != b.group) return a.group < b.group;
      if (a.fast && b.fast) return keys.substr(a.offset, a.length) < keys.substr(b.offset, b.length);
      return CompareEntryNames(items[a.index]->Name, items[b.index]->Name) < 0;
    });
    std::vector<std::unique_ptr<velDiskImageFile>> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(items[k.index]));
    items = std::move(sorted);
    RebuildIndex();
  }
  for (auto& item : items)
    if (item->IsFolder()) item->SortTree();
}

std::u16string velDiskImageFile::RelativeName(const velDiskImageFile* entry, const velDiskImageFile* base) {
  // The names from the entry up, then turned round.
  std::vector<const velDiskImageFile*> chain{entry};
  for (const velDiskImageFile* p = entry->Parent; p && p != base && !p->Name.empty(); p = p->Parent) chain.push_back(p);
  std::u16string result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) result += u'\\';
    (*it)->Name.AppendTo(result);
  }
  return result;
}

std::string velDiskImageFile::RelativeShortName(const velDiskImageFile* entry, const velDiskImageFile* base) {
  std::string result = entry->ShortName().str();
  for (const velDiskImageFile* p = entry->Parent; p && p != base && !p->ShortName().empty(); p = p->Parent)
    result = p->ShortName().str() + '\\' + result;
  return result;
}

bool RenameReservedName(velDiskImageFile& entry) {
  if (!entry.IsDot() && !entry.IsDotDot()) return false;
  entry.Name = entry.IsDot() ? u"_" : u"__";
  return true;
}

int CompareEntryNames(const EntryName& a, const EntryName& b) {
  return a.WithUtf16([&](std::u16string_view x) {
    return b.WithUtf16([&](std::u16string_view y) { return CompareNamesLocale(x, y); });
  });
}

int CompareEntries(const velDiskImageFile& a, const velDiskImageFile& b) {
  if (a.IsDotDot()) return -1;
  if (b.IsDotDot()) return 1;
  if (a.IsFolder() != b.IsFolder()) return a.IsFolder() ? -1 : 1;
  return CompareEntryNames(a.Name, b.Name);
}

}  // namespace vel
