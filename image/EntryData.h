#pragma once
// Per-entry data of a reader (where an entry's records lie, its extents, its
// parent's cluster): one table per kind of data, keyed by the entry, registered with
// the image so that emptying the tree empties every table. A reader declares one as
// a member, `EntryData<Extents> m_extents{*this};`, and never clears it by hand.
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace vel {

class velDiskImage;
class velDiskImageFile;

class EntryDataBase {
public:
  EntryDataBase() = default;
  EntryDataBase(const EntryDataBase&) = delete;
  EntryDataBase& operator=(const EntryDataBase&) = delete;
  virtual ~EntryDataBase() = default;
  virtual void Clear() = 0;
  virtual void EraseEntry(const velDiskImageFile* entry) = 0;
};

template <class T>
class EntryData final : public EntryDataBase {
public:
  // Registers the table with image; it must live no longer than image.
  explicit EntryData(velDiskImage& image);

  // The entry's data, or null when none was recorded.
  T* Find(const velDiskImageFile& entry) {
    const auto it = m_data.find(&entry);
    return it == m_data.end() ? nullptr : &it->second;
  }
  const T* Find(const velDiskImageFile& entry) const {
    const auto it = m_data.find(&entry);
    return it == m_data.end() ? nullptr : &it->second;
  }
  bool Contains(const velDiskImageFile& entry) const { return m_data.contains(&entry); }
  // The entry's data, made (value-initialised) when there was none.
  T& operator[](const velDiskImageFile& entry) { return m_data[&entry]; }
  void Set(const velDiskImageFile& entry, T value) { m_data.insert_or_assign(&entry, std::move(value)); }
  // Forgets the entry; a reader calls it before it destroys an entry whose table
  // outlives it (a folder loaded again), so no new entry meets its old data.
  void Erase(const velDiskImageFile& entry) { m_data.erase(&entry); }
  std::size_t Size() const { return m_data.size(); }
  bool Empty() const { return m_data.empty(); }
  void Clear() override { m_data.clear(); }
  void EraseEntry(const velDiskImageFile* entry) override { m_data.erase(entry); }
  void Reserve(std::size_t count) { m_data.reserve(count); }

private:
  std::unordered_map<const velDiskImageFile*, T> m_data;
};

}  // namespace vel
