#pragma once
// The one rule for the names entries get outside an image: every name written to
// disk, listed as a path or recorded in a manifest is one safe path component, and
// the children of a folder get distinct ones. Extraction, the command line's
// listings and the desktop all take their names from here, so a listed path is the
// path extraction writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class velDiskImageFile;

// The name written on disk for a name from an image: unchanged unless it is empty,
// "." or "..", or holds "/", NUL or a control character (C0, DEL, C1), each of which
// becomes "_" ("." becomes "_", ".." becomes "__").
std::string SafeComponent(std::string_view name, bool& replaced);
// Whether the text holds a control character (C0, DEL or C1): bytes a terminal may
// take for a command.
bool HasControlCharacter(std::string_view text);

// "name (n).ext" for a file, "name (n)" for a folder or a name without extension.
std::string NumberedName(const std::string& name, int n, bool folder);

// The safe names of a folder's children, by index: SafeComponent of each name (the
// FAT 8.3 name with shortNames), and where two come out the same, the later gets
// the first numbered form that no child of the folder has. Names that needed no
// change keep them before changed names are numbered. The "." and ".." folder links
// get empty names: they are never listed or written.
class FolderNames {
public:
  FolderNames(const velDiskImageFile& folder, bool shortNames);

  int Count() const { return int(m_changes.size()); }
  std::string_view Name(int i) const {
    const Span& span = m_spans[std::size_t(i)];
    return std::string_view(m_text).substr(span.offset, span.length);
  }
  // The stored name was not safe as it is.
  bool Unsafe(int i) const { return (m_changes[std::size_t(i)] & kUnsafe) != 0; }
  // The name is a numbered form: another child has the same safe name.
  bool Numbered(int i) const { return (m_changes[std::size_t(i)] & kNumbered) != 0; }
  // The index of the child of this safe name, or -1.
  int Find(std::string_view name) const;

private:
  static constexpr std::uint8_t kUnsafe = 1, kNumbered = 2;
  // The names one after another in one buffer, not a string each.
  struct Span {
    std::size_t offset = 0, length = 0;
  };
  std::string m_text;
  std::vector<Span> m_spans;
  std::vector<std::uint8_t> m_changes;
};

// The entry's name as stored in the view (its 8.3 name with shortNames), in UTF-8.
std::string StoredName(const velDiskImageFile& entry, bool shortNames);
// The entry's safe name among its siblings (SafeComponent of its name for the root).
std::string SafeNameOf(const velDiskImageFile& entry, bool shortNames);
// The "/"-separated safe path of entry below base (the root when null).
std::string SafePathOf(const velDiskImageFile& entry, const velDiskImageFile* base, bool shortNames);

}  // namespace vel
