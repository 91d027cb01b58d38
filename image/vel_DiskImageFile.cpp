#include "image/vel_DiskImageFile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "common/Text.h"

namespace vel {

// Every byte of an entry counts a million times over on a large image.
static_assert(sizeof(void*) != 8 || sizeof(velDiskImageFile) == 80, "an entry has grown");

namespace {

// Up to 8 children are searched one by one; the ninth brings an index of 32 slots.
constexpr std::size_t kIndexThreshold = 8;

// The index bits of a folder of count children, and whether slots are too few for
// used children: tagged slots may fill to 80% (a probe of another name's slot
// seldom looks at its child), plain ones to half. A full index is rebuilt twice as
// large.
unsigned IndexBits(std::size_t count) { return count < 0xFFF ? 12 : count < 0xFFFF ? 16 : 32; }
bool IndexFull(std::size_t slots, std::size_t used, unsigned indexBits) {
  return indexBits == 12 ? slots * 4 < used * 5 : slots < used * 2;
}

template <class Slot>
Slot TagOf(std::size_t hash, unsigned indexBits) {
  constexpr unsigned kBits = sizeof(Slot) * 8;
  if (indexBits >= kBits) return 0;
  return Slot(Slot(std::uint64_t(hash) >> (64 - (kBits - indexBits))) << indexBits);
}

template <class Slot>
Slot IndexMask(unsigned indexBits) {
  return Slot((std::uint64_t(1) << std::min<unsigned>(indexBits, sizeof(Slot) * 8)) - 1);
}

template <class Slot>
void InsertSlot(std::vector<Slot>& slots, unsigned indexBits, std::size_t hash, std::size_t index) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    if (slots[s] == 0) {
      slots[s] = Slot(TagOf<Slot>(hash, indexBits) | Slot(index + 1));
      return;
    }
  }
}

// The index of the child named name, whose hash is hash, or -1.
template <class Slot, class Name>
int FindSlot(const std::vector<std::unique_ptr<velDiskImageFile>>& items, const std::vector<Slot>& slots,
             unsigned indexBits, const Name& name, std::size_t hash) {
  const std::size_t mask = slots.size() - 1;
  const Slot tag = TagOf<Slot>(hash, indexBits);
  const Slot indexMask = IndexMask<Slot>(indexBits);
  for (std::size_t s = hash & mask; slots[s] != 0; s = (s + 1) & mask) {
    if (Slot(slots[s] & ~indexMask) != tag) continue;
    const std::size_t i = std::size_t(slots[s] & indexMask) - 1;
    if (items[i]->Name == name) return int(i);
  }
  return -1;
}

int SortGroup(const velDiskImageFile& e) { return e.IsDotDot() ? 0 : (e.IsFolder() ? 1 : 2); }

const CompactString kNoString;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // each entry a heap block of its own, for the sanitizer to watch
#else
constexpr bool kPooled = true;
#endif

// Blocks of one size carved from large chunks, reused through a free list. When the
// last block is returned every chunk but the first goes back to the heap.
class EntryPool {
public:
  explicit EntryPool(std::size_t block) : m_block(block) {}

  void* Allocate() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    void* block = m_free;
    if (block) {
      std::memcpy(&m_free, block, sizeof m_free);
    } else {
      if (m_next == m_end) Grow();
      block = m_next;
      m_next += m_block;
    }
    ++m_live;
    return block;
  }

  void Free(void* block) noexcept {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(block, &m_free, sizeof m_free);
    m_free = block;
    if (--m_live == 0) Reset();
  }

private:
  static constexpr std::size_t kChunkBytes = 64 * 1024 - 64;  // stays below the heap's mmap threshold

  void Grow() {
    if (m_chunks.size() == m_chunks.capacity()) m_chunks.reserve(m_chunks.size() * 2 + 16);
    auto* chunk = static_cast<char*>(::operator new(kChunkBytes));
    m_chunks.push_back(chunk);
    m_next = chunk;
    m_end = chunk + kChunkBytes / m_block * m_block;
  }

  void Reset() noexcept {
    for (std::size_t i = 1; i < m_chunks.size(); ++i) ::operator delete(m_chunks[i]);
    m_chunks.resize(1);
    m_free = nullptr;
    m_next = m_chunks[0];
    m_end = m_next + kChunkBytes / m_block * m_block;
  }

  const std::size_t m_block;
  std::mutex m_mutex;
  void* m_free = nullptr;
  char* m_next = nullptr;
  char* m_end = nullptr;
  std::vector<char*> m_chunks;
  std::size_t m_live = 0;
};

// One pool for each size of block; never destroyed, as an entry may outlive the statics.
template <std::size_t Size>
EntryPool& Pool() {
  static EntryPool* const pool = new EntryPool(Size);
  return *pool;
}

template <std::size_t Size>
void* PooledNew(std::size_t size) {
  if (!kPooled || size != Size) return ::operator new(size);
  return Pool<Size>().Allocate();
}

template <std::size_t Size>
void PooledDelete(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!kPooled || size != Size)
    ::operator delete(block);
  else
    Pool<Size>().Free(block);
}

bool SameDate(TDateTime a, TDateTime b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

void* velDiskImageFile::operator new(std::size_t size) { return PooledNew<sizeof(velDiskImageFile)>(size); }
void velDiskImageFile::operator delete(void* block, std::size_t size) noexcept {
  PooledDelete<sizeof(velDiskImageFile)>(block, size);
}
void* velDiskImageFile::Side::operator new(std::size_t size) { return PooledNew<sizeof(Side)>(size); }
void velDiskImageFile::Side::operator delete(void* block, std::size_t size) noexcept {
  PooledDelete<sizeof(Side)>(block, size);
}

TDateTime velDiskImageFile::Created() const { return m_ownCreated ? m_side->created : m_modified; }
TDateTime velDiskImageFile::Accessed() const { return m_ownAccessed ? m_side->accessed : m_modified; }

void velDiskImageFile::SetCreated(TDateTime date) {
  const bool own = !SameDate(date, m_modified);
  if (own) MakeSide().created = date;
  m_ownCreated = own;
}

void velDiskImageFile::SetAccessed(TDateTime date) {
  const bool own = !SameDate(date, m_modified);
  if (own) MakeSide().accessed = date;
  m_ownAccessed = own;
}

void velDiskImageFile::SetModified(TDateTime date) {
  // A date that was the modification date keeps its value.
  if (!SameDate(date, m_modified) && (!m_ownCreated || !m_ownAccessed)) {
    Side& side = MakeSide();
    if (!m_ownCreated) side.created = m_modified;
    if (!m_ownAccessed) side.accessed = m_modified;
    m_ownCreated = m_ownAccessed = true;
  }
  m_modified = date;
}

void velDiskImageFile::SetDates(TDateTime created, TDateTime modified, TDateTime accessed) {
  m_modified = modified;
  SetCreated(created);
  SetAccessed(accessed);
}

velDiskImageFile::velDiskImageFile() = default;
velDiskImageFile::~velDiskImageFile() = default;

velDiskImageFile::Side& velDiskImageFile::MakeSide() {
  if (!m_side) m_side = std::make_unique<Side>();
  return *m_side;
}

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
  m_modified = 0;
  m_ownCreated = m_ownAccessed = false;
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

void velDiskImageFile::ThrowOutOfRange(int i) {
  throw std::out_of_range("FileList Index (" + std::to_string(i) + ") is out of bounds");
}

void velDiskImageFile::RebuildIndex() {
  auto& list = *Children();
  list.slots16.clear();
  list.slots32.clear();
  const std::size_t count = list.items.size();
  if (count <= kIndexThreshold) return;
  list.indexBits = IndexBits(count);
  std::size_t size = 16;
  while (IndexFull(size, count, list.indexBits)) size *= 2;
  const auto fill = [&](auto& slots) {
    slots.assign(size, 0);
    for (std::size_t i = 0; i < count; ++i) InsertSlot(slots, list.indexBits, list.items[i]->Name.Hash(), i);
  };
  if (list.indexBits <= 16)
    fill(list.slots16);
  else
    fill(list.slots32);
}

// The index of the child named name, or -1; hash is the name's hash, needed only
// once the folder has its index.
template <class List, class Name>
static int FindIn(const List& list, const Name& name, std::size_t hash) {
  if (!list.Indexed()) {
    for (std::size_t i = 0; i < list.items.size(); ++i)
      if (list.items[i]->Name == name) return int(i);
    return -1;
  }
  return list.WithSlots([&](const auto& slots) { return FindSlot(list.items, slots, list.indexBits, name, hash); });
}

int velDiskImageFile::IndexOf(std::u16string_view name) const {
  const ChildList* list = Children();
  if (!list) return -1;
  return FindIn(*list, name, list->Indexed() ? EntryName::Hash(name) : 0);
}

int velDiskImageFile::IndexOf(const EntryName& name) const {
  const ChildList* list = Children();
  if (!list) return -1;
  return FindIn(*list, name, list->Indexed() ? name.Hash() : 0);
}

velDiskImageFile* velDiskImageFile::FindChild(std::u16string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : Children()->items[std::size_t(i)].get();
}

// Walks one name at a time: "A\B" finds A here, then B in A. "." and ".." have no special meaning,
// and a name that itself holds "\" cannot be reached this way.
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
  const std::size_t hash = count >= kIndexThreshold ? entry->Name.Hash() : 0;
  if (FindIn(*list, entry->Name, hash) >= 0) return NameExists;
  entry->Parent = this;
  // Growing by half as much again, not twice, leaves less room unused at the end.
  if (count == list->items.capacity()) list->items.reserve(count + count / 2 + 4);
  list->items.push_back(std::move(entry));
  if (count >= kIndexThreshold) {
    if (IndexFull(list->SlotCount(), count + 1, list->indexBits) || IndexBits(count + 1) != list->indexBits)
      RebuildIndex();
    else
      list->WithSlots([&](auto& slots) { InsertSlot(slots, list->indexBits, hash, count); });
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
      const EntryName& name = items[i]->Name;
      const bool fast = group == 0 || (tryFast && (name.IsNarrow() ? AppendFastCollationKeyLatin1(name.Narrow(), arena)
                                                                   : AppendFastCollationKey(name.Wide(), arena)));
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
    const auto precedes = [&](const Keyed& a, const Keyed& b) {
      if (a.group != b.group) return a.group < b.group;
      if (a.fast && b.fast) return keys.substr(a.offset, a.length) < keys.substr(b.offset, b.length);
      return CompareEntryNames(items[a.index]->Name, items[b.index]->Name) < 0;
    };
    const auto slowBegin = std::partition(keyed.begin(), keyed.end(), [](const Keyed& k) { return k.fast; });
    if (slowBegin == keyed.begin() || slowBegin == keyed.end()) {
      std::sort(keyed.begin(), keyed.end(), precedes);
    } else {
      // The names with fast keys sort by them alone; each of the few others then
      // finds its place among them by a binary search, a collator comparison a
      // step, rather than taking part in the whole sort.
      std::sort(keyed.begin(), slowBegin, precedes);
      std::sort(slowBegin, keyed.end(), precedes);
      std::vector<Keyed> merged;
      merged.reserve(keyed.size());
      auto from = keyed.begin();
      for (auto slowName = slowBegin; slowName != keyed.end(); ++slowName) {
        const auto at = std::upper_bound(from, slowBegin, *slowName, precedes);
        merged.insert(merged.end(), from, at);
        merged.push_back(*slowName);
        from = at;
      }
      merged.insert(merged.end(), from, slowBegin);
      keyed = std::move(merged);
    }
    std::vector<std::unique_ptr<velDiskImageFile>> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(items[k.index]));
    items = std::move(sorted);
    // The index keeps its slots: each names the child's new place.
    if (list->Indexed()) {
      std::vector<std::uint32_t> place(keyed.size());
      for (std::uint32_t i = 0; i < keyed.size(); ++i) place[keyed[i].index] = i;
      list->WithSlots([&](auto& slots) {
        using Slot = std::remove_reference_t<decltype(slots[0])>;
        const Slot indexMask = IndexMask<Slot>(list->indexBits);
        for (Slot& slot : slots)
          if (slot != 0) slot = Slot((slot & ~indexMask) | Slot(place[std::size_t(slot & indexMask) - 1] + 1));
      });
    }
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
