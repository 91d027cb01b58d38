#include "extract/SafeNames.h"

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

std::string SafeComponent(std::string_view name, bool& replaced) {
  replaced = true;
  if (name.empty() || name == ".") return "_";
  if (name == "..") return "__";
  replaced = false;
  std::string safe;
  safe.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const std::size_t control = name[i] == '/' ? 1 : ControlAt(name, i);
    if (control == 0) {
      safe += name[i];
      continue;
    }
    safe += '_';
    replaced = true;
    i += control - 1;
  }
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
  m_names.resize(std::size_t(count));
  m_changes.assign(std::size_t(count), 0);
  bool anyChanged = false;
  for (int i = 0; i < count; ++i) {
    const velDiskImageFile& child = *folder.Items(i);
    if (child.IsFolderLink()) continue;
    bool unsafe = false;
    m_names[std::size_t(i)] = SafeComponent(StoredName(child, shortNames), unsafe);
    if (unsafe) m_changes[std::size_t(i)] = kUnsafe;
    anyChanged = anyChanged || unsafe;
  }
  // Every name a child asks for, so that no numbered form takes one of them.
  std::unordered_set<std::string_view> wanted;
  wanted.reserve(std::size_t(count));
  std::vector<int> duplicates;
  for (int pass = 0; pass < (anyChanged ? 2 : 1); ++pass) {
    for (int i = 0; i < count; ++i) {
      const std::size_t k = std::size_t(i);
      if (folder.Items(i)->IsFolderLink() || Unsafe(i) != (pass == 1)) continue;
      if (!wanted.insert(m_names[k]).second) duplicates.push_back(i);
    }
  }
  if (duplicates.empty()) return;
  // Numbered forms are not in `wanted`: they live apart so the views stay valid.
  std::unordered_set<std::string> numbered;
  for (const int i : duplicates) {
    const std::size_t k = std::size_t(i);
    const bool isFolder = folder.Items(i)->IsFolder();
    std::string name;
    for (int n = 2;; ++n) {
      name = NumberedName(m_names[k], n, isFolder);
      if (!wanted.count(name) && !numbered.count(name)) break;
    }
    numbered.insert(name);
    m_names[k] = std::move(name);
    m_changes[k] |= kNumbered;
  }
}

int FolderNames::Find(std::string_view name) const {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i] == name) return int(i);
  return -1;
}

std::string SafeNameOf(const velDiskImageFile& entry, bool shortNames) {
  if (entry.Parent) {
    const FolderNames names(*entry.Parent, shortNames);
    for (int i = 0; i < names.Count(); ++i)
      if (entry.Parent->Items(i) == &entry) return names.Name(i);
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
