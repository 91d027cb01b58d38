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

namespace {

constexpr std::size_t kIndexThreshold = 8;

std::size_t NameHash(std::u16string_view name) { return std::hash<std::u16string_view>{}(name); }

void InsertSlot(std::vector<std::uint32_t>& slots, std::u16string_view name, std::uint32_t index) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = NameHash(name) & mask;; s = (s + 1) & mask) {
    if (slots[s] == 0) {
      slots[s] = index + 1;
      return;
    }
  }
}

int SortGroup(const velDiskImageFile& e) { return e.IsDotDot() ? 0 : (e.IsFolder() ? 1 : 2); }

}  // namespace

velDiskImageFile::velDiskImageFile() = default;
velDiskImageFile::~velDiskImageFile() = default;

void velDiskImageFile::Clear() {
  Name.clear();
  ShortName.clear();
  Size = 0;
  Created = Modified = Accessed = 0;
  FirstBlock = 0;
  RecordOffset = 0;
  DamageFlags = 0;
  Attributes = 0;
  Damaged = true;
  Incomplete = false;
  LinkTarget.clear();
  Mode = 0;
  Parent = nullptr;
  m_children.reset();
}

int velDiskImageFile::Count() const { return m_children ? int(m_children->items.size()) : 0; }

velDiskImageFile* velDiskImageFile::Items(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("FileList Index (" + std::to_string(i) + ") is out of bounds");
  return m_children->items[std::size_t(i)].get();
}

void velDiskImageFile::RebuildIndex() {
  auto& list = *m_children;
  list.slots.clear();
  if (list.items.size() <= kIndexThreshold) return;
  std::size_t size = 16;
  while (size < list.items.size() * 2) size *= 2;
  list.slots.assign(size, 0);
  for (std::uint32_t i = 0; i < list.items.size(); ++i) InsertSlot(list.slots, list.items[i]->Name, i);
}

int velDiskImageFile::IndexOf(std::u16string_view name) const {
  if (!m_children) return -1;
  const auto& list = *m_children;
  if (list.slots.empty()) {
    for (std::size_t i = 0; i < list.items.size(); ++i)
      if (list.items[i]->Name == name) return int(i);
    return -1;
  }
  const std::size_t mask = list.slots.size() - 1;
  for (std::size_t s = NameHash(name) & mask; list.slots[s] != 0; s = (s + 1) & mask) {
    const std::uint32_t i = list.slots[s] - 1;
    if (list.items[i]->Name == name) return int(i);
  }
  return -1;
}

velDiskImageFile* velDiskImageFile::FindChild(std::u16string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : m_children->items[std::size_t(i)].get();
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
  if (IndexOf(entry->Name) >= 0) return NameExists;
  if (!m_children) m_children = std::make_unique<ChildList>();
  auto& list = *m_children;
  entry->Parent = this;
  list.items.push_back(std::move(entry));
  const std::size_t count = list.items.size();
  if (count > kIndexThreshold) {
    if (list.slots.size() < count * 2)
      RebuildIndex();
    else
      InsertSlot(list.slots, list.items.back()->Name, std::uint32_t(count - 1));
  }
  return EntryAdded;
}

int velDiskImageFile::AddEntry(std::u16string_view path, std::unique_ptr<velDiskImageFile>& entry) {
  velDiskImageFile* folder = this;
  for (std::size_t sep; (sep = path.find(u'\\')) != std::u16string_view::npos; path.remove_prefix(sep + 1)) {
    folder = folder->FindChild(path.substr(0, sep));
    if (!folder) return FolderMissing;
  }
  entry->Name.assign(path);
  return folder->AddChild(entry);
}

int velDiskImageFile::DeleteEntry(int i) {
  if (i < 0 || i >= Count()) return 1;
  m_children->items.erase(m_children->items.begin() + i);
  RebuildIndex();
  return 0;
}

void velDiskImageFile::CountEntries(std::int64_t& folders, std::int64_t& files) const {
  for (int i = 0; i < Count(); ++i) {
    const velDiskImageFile& child = *m_children->items[std::size_t(i)];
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
    total = AddSizes(total, m_children->items[std::size_t(i)]->TotalSize());
  }
  return total;
}

void velDiskImageFile::SortTree() {
  if (!m_children) return;
  auto& items = m_children->items;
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
      const bool fast = group == 0 || (tryFast && AppendFastCollationKey(items[i]->Name, arena));
      slow += fast ? 0 : 1;
      keyed.push_back({group, i, offset, arena.size() - offset, fast});
    }
    if (slow > items.size() / 8 || !tryFast) {
      arena.clear();
      for (Keyed& k : keyed) {
        k.offset = arena.size();
        if (k.group != 0) AppendCollationKey(items[k.index]->Name, arena);
        k.length = arena.size() - k.offset;
        k.fast = true;
      }
    }
    const std::string_view keys(arena);
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.group != b.group) return a.group < b.group;
      if (a.fast && b.fast) return keys.substr(a.offset, a.length) < keys.substr(b.offset, b.length);
      return CompareNamesLocale(items[a.index]->Name, items[b.index]->Name) < 0;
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
  std::u16string result = entry->Name;
  for (const velDiskImageFile* p = entry->Parent; p && p != base && !p->Name.empty(); p = p->Parent)
    result = p->Name + u'\\' + result;
  return result;
}

std::string velDiskImageFile::RelativeShortName(const velDiskImageFile* entry, const velDiskImageFile* base) {
  std::string result = entry->ShortName.str();
  for (const velDiskImageFile* p = entry->Parent; p && p != base && !p->ShortName.empty(); p = p->Parent)
    result = p->ShortName.str() + '\\' + result;
  return result;
}

bool RenameReservedName(velDiskImageFile& entry) {
  if (!entry.IsDot() && !entry.IsDotDot()) return false;
  entry.Name = entry.IsDot() ? u"_" : u"__";
  return true;
}

int CompareEntries(const velDiskImageFile& a, const velDiskImageFile& b) {
  if (a.IsDotDot()) return -1;
  if (b.IsDotDot()) return 1;
  if (a.IsFolder() != b.IsFolder()) return a.IsFolder() ? -1 : 1;
  return CompareNamesLocale(a.Name, b.Name);
}

}  // namespace vel
