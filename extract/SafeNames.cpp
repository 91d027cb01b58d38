#include "extract/SafeNames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "common/Text.h"
#include "image/vel_DiskImageFile.h"

namespace vel {
namespace {

// The bytes of the control character at i (1 for C0 and DEL, 2 for a C1 character
// in UTF-8), or 0 when there is none there.
std::size_t ControlAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) return 2;
  return 0;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ControlAt(text, i)) return true;
  return false;
}

namespace {

// SafeComponent in place: true where the name changed.
bool MakeSafeComponent(std::string& name) {
  if (name.empty() || name == ".") {
    name = "_";
    return true;
  }
  if (name == "..") {
    name = "__";
    return true;
  }
  // Most names are safe as they are: find the first byte that may not be.
  static constexpr std::array<bool, 256> kMayChange = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = true;
    t['/'] = t[0x7F] = t[0xC2] = true;
    return t;
  }();
  // Eight bytes a step while none is below 0x20, '/', DEL or 0xC2.
  std::size_t i = 0;
  for (std::uint64_t w; i + 8 <= name.size(); i += 8) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
    std::memcpy(&w, name.data() + i, 8);
    const auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    if (((w - kOnes * 0x20) & ~w & kHigh) | anyZero(w ^ (kOnes * '/')) | anyZero(w ^ (kOnes * 0x7F)) |
        anyZero(w ^ (kOnes * 0xC2)))
      break;
  }
  while (i < name.size() && !kMayChange[static_cast<unsigned char>(name[i])]) ++i;
  while (i < name.size() && name[i] != '/' && ControlAt(name, i) == 0) ++i;
  if (i == name.size()) return false;
  std::size_t kept = i;
  for (; i < name.size(); ++i) {
    const std::size_t control = name[i] == '/' ? 1 : ControlAt(name, i);
    if (control == 0) {
      name[kept++] = name[i];
      continue;
    }
    name[kept++] = '_';
    i += control - 1;
  }
  name.resize(kept);
  return true;
}

// Names in a table of their own (open addressing, at most half full): one per
// child of a folder, without an allocation per name. The names must outlive it.
class NameSet {
public:
  explicit NameSet(std::size_t count) : m_slots(std::bit_ceil(std::max<std::size_t>(16, count * 2))) {}
  bool Insert(std::string_view name) {
    std::string_view& slot = m_slots[Slot(name)];
    if (slot.data()) return false;
    slot = name;
    return true;
  }
  bool Contains(std::string_view name) const { return m_slots[Slot(name)].data() != nullptr; }

private:
  // The slot holding name, or the empty one where it would go.
  std::size_t Slot(std::string_view name) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = std::hash<std::string_view>{}(name)&mask;
    while (m_slots[i].data() && m_slots[i] != name) i = (i + 1) & mask;
    return i;
  }
  std::vector<std::string_view> m_slots;  // a null view: empty
};

}  // namespace

std::string SafeComponent(std::string_view name, bool& replaced) {
  std::string safe(name);
  replaced = MakeSafeComponent(safe);
  return safe;
}

std::string NumberedName(const std::string& name, int n, bool folder) {
  const std::size_t dot = folder ? std::string::npos : name.rfind('.');
  const std::string suffix = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string StoredName(const velDiskImageFile& entry, bool shortNames) {
  return shortNames ? entry.ShortName().str() : entry.Name.Utf8();
}

FolderNames::FolderNames(const velDiskImageFile& folder, bool shortNames) {
  const int count = folder.Count();
  m_spans.resize(std::size_t(count));
  m_changes.assign(std::size_t(count), 0);
  bool anyChanged = false;
  std::string name;  // each name in turn, made safe, then added to the buffer
  for (int i = 0; i < count; ++i) {
    const velDiskImageFile& child = *folder.Items(i);
    if (child.IsFolderLink()) continue;
    name.clear();
    if (shortNames)
      name = child.ShortName().View();
    else
      child.Name.AppendUtf8(name);
    const bool unsafe = MakeSafeComponent(name);
    if (unsafe) m_changes[std::size_t(i)] = kUnsafe;
    anyChanged = anyChanged || unsafe;
    m_spans[std::size_t(i)] = {m_text.size(), name.size()};
    m_text += name;
  }
  // Every name a child asks for, so that no numbered form takes one of them.
  NameSet wanted{std::size_t(count)};
  std::vector<int> duplicates;
  for (int pass = 0; pass < (anyChanged ? 2 : 1); ++pass) {
    for (int i = 0; i < count; ++i) {
      if (folder.Items(i)->IsFolderLink() || Unsafe(i) != (pass == 1)) continue;
      if (!wanted.Insert(Name(i))) duplicates.push_back(i);
    }
  }
  if (duplicates.empty()) return;
  // Numbered forms are not in `wanted`: they live apart so the views stay valid,
  // and join the buffer once the views are no longer used.
  std::unordered_set<std::string> numbered;
  std::vector<std::pair<int, std::string>> renamed;
  for (const int i : duplicates) {
    const bool isFolder = folder.Items(i)->IsFolder();
    const std::string stored(Name(i));
    std::string numberedName;
    for (int n = 2;; ++n) {
      numberedName = NumberedName(stored, n, isFolder);
      if (!wanted.Contains(numberedName) && !numbered.count(numberedName)) break;
    }
    numbered.insert(numberedName);
    renamed.emplace_back(i, std::move(numberedName));
  }
  for (const auto& [i, text] : renamed) {
    m_spans[std::size_t(i)] = {m_text.size(), text.size()};
    m_text += text;
    m_changes[std::size_t(i)] |= kNumbered;
  }
}

int FolderNames::Find(std::string_view name) const {
  if (name.empty()) return -1;
  for (int i = 0; i < Count(); ++i)
    if (Name(i) == name) return i;
  return -1;
}

std::string SafeNameOf(const velDiskImageFile& entry, bool shortNames) {
  if (entry.Parent) {
    const FolderNames names(*entry.Parent, shortNames);
    for (int i = 0; i < names.Count(); ++i)
      if (entry.Parent->Items(i) == &entry) return std::string(names.Name(i));
  }
  bool replaced = false;
  return SafeComponent(StoredName(entry, shortNames), replaced);
}

std::string SafePathOf(const velDiskImageFile& entry, const velDiskImageFile* base, bool shortNames) {
  std::vector<const velDiskImageFile*> chain;
  for (const velDiskImageFile* e = &entry; e && e != base && e->Parent; e = e->Parent) chain.push_back(e);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += SafeNameOf(**it, shortNames);
  }
  return path;
}

}  // namespace vel
