// VHD: a 512-byte footer at the end of the file (fixed disks are the disk and
// the footer); dynamic and differencing disks add a header pointing to a block
// allocation table, each block a sector bitmap then the block's data. In a
// differencing disk a sector whose bit is clear reads from the parent.
#include <cstring>

#include "common/Text.h"
#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

// Footer, big-endian.
namespace f {
constexpr std::size_t Cookie = 0;        // 8: "conectix"
constexpr std::size_t DataOffset = 16;   // 8: the dynamic header, all ones for a fixed disk
constexpr std::size_t CurrentSize = 48;  // 8: the virtual size in bytes
constexpr std::size_t DiskType = 60;     // 4: 2 fixed, 3 dynamic, 4 differencing
constexpr std::size_t Bytes = 512;
}  // namespace f
// Dynamic disk header, big-endian.
namespace d {
constexpr std::size_t Cookie = 0;        // 8: "cxsparse"
constexpr std::size_t TableOffset = 16;  // 8: the block allocation table
constexpr std::size_t MaxEntries = 28;   // 4: entries of the table
constexpr std::size_t BlockSize = 32;    // 4: bytes of data per block, a power of two
constexpr std::size_t ParentName = 64;   // 512: the parent's file name, UTF-16 big-endian
constexpr std::size_t Locators = 576;    // 8 entries of 24 bytes
constexpr std::size_t Bytes = 1024;
}  // namespace d
// Parent locator entry: platform code, space, data length, reserved, data offset.
constexpr std::size_t kLocatorBytes = 24;
constexpr std::uint32_t kFixed = 2, kDynamic = 3, kDifferencing = 4;
// A table entry with all bits set marks a block with no storage in the file. Other entries are
// positions counted in 512-byte sectors, so they are multiplied by 512 before use.
constexpr std::uint32_t kUnused = 0xFFFFFFFFU;
constexpr std::int64_t kMaxVirtualSize = std::int64_t(1) << 48;
// The budget is 4 MiB. A 2 MiB block has a 512-byte bitmap, so that is room for the bitmaps of
// about 8192 such blocks.
constexpr std::size_t kBitmapCacheBytes = 4 << 20;

// Decodes up to the first zero unit, so padding after a name is dropped, and a lone last byte is
// ignored. Both byte orders occur in one image: the name in the dynamic header is big-endian, the
// locator data little-endian. The bytes 00 41 read as big-endian and 41 00 read as little-endian
// both give "A".
std::string Utf16Name(const std::uint8_t* p, std::size_t bytes, bool bigEndian) {
  std::u16string name;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const char16_t c = bigEndian ? char16_t((p[i] << 8) | p[i + 1]) : char16_t(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    name.push_back(c);
  }
  return Utf16ToUtf8(name);
}

// A flat view of the file without its last 512 bytes. ProbeVhd passes the file size less the
// footer as the size, so a read through this class cannot return footer bytes as disk data.
class velVhdFixedDisk final : public velContainerDisk {
public:
  velVhdFixedDisk(std::shared_ptr<velByteSource> file, std::int64_t size) : m_file(std::move(file)), m_size(size) {}
  std::string Format() const override { return "VHD fixed"; }
  std::int64_t Size() const override { return m_size; }
  // The disk starts at byte 0 of the file, so virtual and file offsets are equal and the file's
  // own descriptor can be passed on. In the file itself the footer still follows at m_size.
  int Fd() const override { return m_file->Fd(); }
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    // This test must come first: past the end, m_size - offset would be negative and turn into a
    // huge count when cast below.
    if (offset >= m_size) {
      std::memset(buffer, 0, size);
      return offset < 0 ? -1 : 0;
    }
    // Cuts the read at the end of the disk and zeroes the rest of the buffer. With m_size 1024,
    // offset 768 and size 512, n is 256: 256 bytes come from the file, 256 are cleared, and the
    // result counts the file's bytes alone.
    const auto n = std::size_t(std::min<std::int64_t>(std::int64_t(size), m_size - offset));
    const std::int64_t got = m_file->ReadAt(offset, buffer, n);
    std::memset(static_cast<std::uint8_t*>(buffer) + n, 0, size - n);
    return got < 0 ? -1 : got;
  }
  TFacts Facts() const override {
    return {TextFact("Container", "container_format", Format()), IntegerFact("Virtual size", "virtual_size", m_size)};
  }

private:
  std::shared_ptr<velByteSource> m_file;
  std::int64_t m_size;
};

// Maps each block through m_table to a place in the file, to the parent, or to zeros. The object
// is of use once Load has succeeded: before that the table is empty and each block counts as
// unused.
class velVhdDynamicDisk final : public velBlockDisk {
public:
  velVhdDynamicDisk(std::shared_ptr<velByteSource> file, std::int64_t size, std::uint32_t blockSize, bool differencing)
      : velBlockDisk(size, blockSize),
        m_file(std::move(file)),
        m_differencing(differencing),
        m_bitmaps(kBitmapCacheBytes) {}

  std::string Format() const override { return m_differencing ? "VHD differencing" : "VHD dynamic"; }
  TFacts Facts() const override {
    std::int64_t allocated = 0;
    // Counts whole blocks of data and leaves out their bitmaps: three used entries of 2 MiB blocks
    // give 6 MiB.
    for (std::uint32_t e : m_table) allocated += e != kUnused ? UnitSize() : 0;
    TFacts facts{TextFact("Container", "container_format", Format()),
                 IntegerFact("Virtual size", "virtual_size", Size()),
                 IntegerFact("Allocated size", "allocated_size", allocated),
                 IntegerFact("Block size", "block_size", UnitSize())};
    if (!m_parentName.empty()) {
      facts.push_back(TextFact("Parent", "parent", m_parentName));
      facts.push_back(TextFact("Parent chain", "parent_chain", ParentChain(m_parentName, m_parent)));
    }
    return facts;
  }

  bool Load(const std::uint8_t* header, const std::string& fileName, std::string& error);

protected:
  bool ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                std::string& reason) override;

  velByteSource* HostFile() override { return m_file.get(); }
  // Gives the file offset where a block's data lies in one piece, or -1 if there is none. A
  // differencing disk gets -1 throughout, as single sectors of a block may come from the parent.
  // The data follows the bitmap: entry 4 with a 512-byte bitmap gives 4 * 512 + 512 = 2560.
  std::int64_t HostOffset(std::int64_t index) override {
    if (m_differencing || std::size_t(index) >= m_table.size() || m_table[std::size_t(index)] == kUnused) return -1;
    const std::int64_t at = std::int64_t(m_table[std::size_t(index)]) * 512 + m_bitmapBytes;
    return at + UnitSize() <= m_file->Size() ? at : -1;
  }
  // An unused block is known to be zero only without a parent; with one, its content is whatever
  // the parent holds there.
  bool UnitIsZero(std::int64_t index) override {
    return !m_parent && (std::size_t(index) >= m_table.size() || m_table[std::size_t(index)] == kUnused);
  }
  // Lists the used blocks whose data would end past the end of the file. Unused entries are
  // skipped, since they occupy no place in this file.
  void FindUnreadable(std::vector<ContainerRange>& out) override {
    const std::int64_t fileSize = m_file->Size();
    for (std::size_t i = 0; i < m_table.size(); ++i) {
      if (m_table[i] == kUnused) continue;
      const std::int64_t end = std::int64_t(m_table[i]) * 512 + m_bitmapBytes + UnitSize();
      if (end <= fileSize) continue;
      AddUnits(out, std::int64_t(i), std::int64_t(i));
      NoteUnreadable(std::int64_t(i), "block " + std::to_string(i) + " lies past the end of the file");
    }
  }

private:
  bool FindParent(const std::uint8_t* header, const std::string& fileName, std::string& error);
  bool FromParent(std::int64_t offset, std::uint32_t size, std::uint8_t* out, std::string& reason);

  std::shared_ptr<velByteSource> m_file;
  std::shared_ptr<velByteSource> m_parent;
  std::string m_parentName;
  // Set from the footer's disk type. It makes Load look for a parent and makes ReadPart consult
  // the sector bitmaps.
  bool m_differencing;
  // One entry per block, already in host byte order. It may be shorter than the disk needs, so
  // each lookup checks the index against its size.
  std::vector<std::uint32_t> m_table;
  // Bytes of bitmap in front of each block's data, set by Load. A 2 MiB block has 4096 sectors, so
  // 512 bytes; a 16 MiB block has 32768 sectors, so 4096 bytes.
  std::uint32_t m_bitmapBytes = 0;
  // Sector bitmaps by block index, filled by ReadPart as partly stored blocks are read.
  velUnitCache m_bitmaps;
};

// Reads the table first, then finds the parent for a differencing disk. On false, error holds the
// full message and the disk must not be used.
bool velVhdDynamicDisk::Load(const std::uint8_t* header, const std::string& fileName, std::string& error) {
  const std::uint64_t tableOffset = Be64(header + d::TableOffset);
  const std::uint64_t entries = Be32(header + d::MaxEntries);
  // Rounds up so that a last partial block has an entry too: 5 MiB in 2 MiB blocks needs 3.
  const std::uint64_t needed = (std::uint64_t(Size()) + UnitSize() - 1) / UnitSize();
  if (entries < needed) AddProblem("the block allocation table has fewer entries than the virtual size needs");
  // Surplus entries are dropped. If there are too few, the disk still opens with a noted problem,
  // and the blocks beyond the table read as unused ones.
  const std::uint64_t kept = std::min(entries, needed);
  const auto fileSize = std::uint64_t(m_file->Size());
  // Written as a subtraction so that a huge table offset cannot wrap the sum. It also bounds the
  // buffer allocated next by the size of the file.
  if (tableOffset > fileSize || kept * 4 > fileSize - tableOffset) {
    error = fileName + ": the VHD block allocation table lies past the end of the file";
    return false;
  }
  std::vector<std::uint8_t> raw(kept * 4);
  if (!ReadExact(*m_file, std::int64_t(tableOffset), raw.data(), raw.size())) {
    error = fileName + ": the VHD block allocation table cannot be read";
    return false;
  }
  m_table.resize(kept);
  for (std::size_t i = 0; i < kept; ++i) m_table[i] = Be32(raw.data() + i * 4);
  // One bit per sector, rounded up to whole sectors.
  m_bitmapBytes = ((UnitSize() / 512 / 8) + 511) / 512 * 512;
  return !m_differencing || FindParent(header, fileName, error);
}

// Gathers candidate paths in order of preference, then takes the first that opens as a disk. The
// outer loop runs over the locator kinds, so the preference holds whatever slots the entries sit
// in.
bool velVhdDynamicDisk::FindParent(const std::uint8_t* header, const std::string& fileName, std::string& error) {
  // The locators in the order a Linux reader can use them: relative, absolute, then a file URL.
  std::vector<std::string> candidates;
  for (const char* wanted : {"W2ru", "W2ku", "MacX"}) {
    for (int i = 0; i < 8; ++i) {
      // Within an entry the data length is at byte 8 and the file offset of the data at byte 16.
      const std::uint8_t* l = header + d::Locators + std::size_t(i) * kLocatorBytes;
      if (std::memcmp(l, wanted, 4) != 0) continue;
      const std::uint32_t length = Be32(l + 8);
      const std::uint64_t offset = Be64(l + 16);
      // Checked before the buffer is allocated. A locator that is empty, too long or unreadable is
      // passed over, as another one or the name in the header may still lead to the parent.
      if (length == 0 || length > 2048) continue;
      std::vector<std::uint8_t> data(length);
      if (!ReadExact(*m_file, std::int64_t(offset), data.data(), data.size())) continue;
      std::string name = wanted[0] == 'W' ? Utf16Name(data.data(), data.size(), false)
                                          : std::string(reinterpret_cast<const char*>(data.data()), data.size());
      if (name.rfind("file://", 0) == 0) name = name.substr(7);
      // Must precede the next two steps, which look for forward slashes: ".\base.vhd" becomes
      // "./base.vhd" and then "base.vhd".
      for (char& c : name)
        if (c == '\\') c = '/';
      if (name.rfind("./", 0) == 0) name = name.substr(2);
      // A Windows drive letter means nothing here; the name beside the image is tried instead.
      if (name.size() > 1 && name[1] == ':') name = name.substr(name.rfind('/') + 1);
      if (!name.empty()) candidates.push_back(Beside(fileName, name));
    }
  }
  // The name in the header is the last resort. Any folders in it are cut off; with no separator,
  // find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name.
  const std::string plain = Utf16Name(header + d::ParentName, 512, true);
  if (!plain.empty()) candidates.push_back(Beside(fileName, plain.substr(plain.find_last_of("/\\") + 1)));
  if (candidates.empty()) {
    error = fileName + ": the differencing disk names no parent";
    return false;
  }
  for (const std::string& path : candidates) {
    ContainerStack stack = OpenDiskFile(path);
    if (stack.Disk) {
      m_parent = stack.Disk;
      m_parentName = path;
      return true;
    }
    // A path that could not be opened lets the search go on. A file that was opened but not
    // understood ends it, so that its own error is reported and not hidden behind a later "cannot
    // be found".
    if (!stack.OpenFailed) {
      error = fileName + ": its parent " + path + " cannot be read (" + stack.Error + ")";
      return false;
    }
  }
  error = fileName + ": its parent disk " + candidates.front() + " cannot be found";
  return false;
}

// Without a parent the range is zeros; that is the case of a dynamic disk, since Load fails when a
// differencing disk finds none. Any result from the parent that is not negative counts as success,
// even a short one.
bool velVhdDynamicDisk::FromParent(std::int64_t offset, std::uint32_t size, std::uint8_t* out, std::string& reason) {
  if (!m_parent) {
    std::memset(out, 0, size);
    return true;
  }
  if (m_parent->ReadAt(offset, out, size) >= 0) return true;
  reason = "the parent " + m_parentName + " cannot be read there";
  return false;
}

// Reads a range that must lie inside one block. An unused block goes to the parent or to zeros, a
// dynamic disk's block is read straight from the file, and a differencing disk's block is split by
// its bitmap.
bool velVhdDynamicDisk::ReadPart(std::int64_t index, std::uint32_t within, std::uint32_t size, std::uint8_t* out,
                                 std::string& reason) {
  const std::int64_t virtualAt = index * UnitSize() + within;
  const std::uint32_t entry = std::size_t(index) < m_table.size() ? m_table[std::size_t(index)] : kUnused;
  if (entry == kUnused) return FromParent(virtualAt, size, out, reason);
  const std::int64_t block = std::int64_t(entry) * 512;
  const std::int64_t data = block + m_bitmapBytes;
  // The bitmap of a plain dynamic disk is not consulted: once a block is allocated, all its
  // sectors are read from this file.
  if (!m_differencing) {
    if (ReadExact(*m_file, data + within, out, size)) return true;
    reason = "block " + std::to_string(index) + " lies past the end of the file";
    return false;
  }
  const std::vector<std::uint8_t>* bitmap = m_bitmaps.Find(index);
  if (!bitmap) {
    std::vector<std::uint8_t> bits(m_bitmapBytes);
    if (!ReadExact(*m_file, block, bits.data(), bits.size())) {
      reason = "the sector bitmap of block " + std::to_string(index) + " lies past the end of the file";
      return false;
    }
    bitmap = &m_bitmaps.Keep(index, std::move(bits));
  }
  // Runs of sectors with the same bit: set reads here, clear from the parent.
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t sector = (within + done) / 512;
    // The highest bit of a byte stands for its first sector: sector 10 is bit 5 of byte 1.
    const bool here = ((*bitmap)[sector / 8] >> (7 - sector % 8)) & 1;
    std::uint32_t runEnd = (sector + 1) * 512;
    // Grows the run while the next sector has the same bit. The test against UnitSize() keeps the
    // index inside the bitmap. With within 700, size 2000, sectors 1 and 2 set and 3 clear, runEnd
    // stops at 1536 and n is 836.
    while (runEnd < within + size && runEnd < UnitSize() &&
           (((*bitmap)[runEnd / 512 / 8] >> (7 - (runEnd / 512) % 8)) & 1) == here)
      runEnd += 512;
    const std::uint32_t n = std::min(within + size, runEnd) - (within + done);
    if (here) {
      if (!ReadExact(*m_file, data + within + done, out + done, n)) {
        reason = "block " + std::to_string(index) + " lies past the end of the file";
        return false;
      }
    } else if (!FromParent(virtualAt + done, n, out + done, reason)) {
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

// Reads the footer, then the dynamic header, and hands back a disk only after Load has succeeded.
// NotMine means no usable VHD footer was found; Refused means the file is a VHD that cannot be
// read.
ContainerOpen ProbeVhd(ProbeArgs outer, const std::string& fileName) {
  const std::int64_t fileSize = outer->Size();
  std::uint8_t footer[f::Bytes] = {};
  // The size is tested first, so the footer's offset cannot be negative. A footer found at the
  // start is not accepted for a fixed disk, which has its footer at the end alone.
  if (fileSize < std::int64_t(f::Bytes) || !ReadExact(*outer, fileSize - std::int64_t(f::Bytes), footer, f::Bytes) ||
      std::memcmp(footer + f::Cookie, "conectix", 8) != 0) {
    // A dynamic disk whose footer at the end is lost still has its copy at the start.
    if (fileSize < std::int64_t(f::Bytes) || !ReadExact(*outer, 0, footer, f::Bytes) ||
        std::memcmp(footer + f::Cookie, "conectix", 8) != 0 || Be32(footer + f::DiskType) == kFixed)
      return ContainerOpen::NotMine();
  }
  const std::uint32_t type = Be32(footer + f::DiskType);
  const std::uint64_t size = Be64(footer + f::CurrentSize);
  // Applies to all disk types and ensures that the size fits the signed 64-bit value passed on
  // below.
  if (size > std::uint64_t(kMaxVirtualSize))
    return ContainerOpen::Refused(fileName + ": the VHD virtual size is impossibly large");
  // A fixed disk is every byte before the footer: writers that round the disk up
  // to whole cylinders record the size asked for, and the rounding is part of the disk.
  if (type == kFixed)
    return ContainerOpen::Opened(std::make_shared<velVhdFixedDisk>(outer, fileSize - std::int64_t(f::Bytes)));
  if (type != kDynamic && type != kDifferencing)
    return ContainerOpen::Refused(fileName + ": VHD disk type " + std::to_string(type) + " is not known");
  std::uint8_t header[d::Bytes];
  const std::uint64_t headerAt = Be64(footer + f::DataOffset);
  // The offset is compared while still unsigned: all ones would otherwise become -1 in the cast.
  // ReadExact then covers a header that is cut off by the end of the file.
  if (headerAt > std::uint64_t(fileSize) || !ReadExact(*outer, std::int64_t(headerAt), header, d::Bytes) ||
      std::memcmp(header + d::Cookie, "cxsparse", 8) != 0)
    return ContainerOpen::Refused(fileName + ": the VHD dynamic disk header cannot be found");
  const std::uint32_t blockSize = Be32(header + d::BlockSize);
  // The lower bound also rules out zero, by which the block arithmetic would divide. A power of
  // two of at least 512 makes a block a whole number of sectors, as the run loop in ReadPart
  // expects.
  if (blockSize < 512 || blockSize > (256u << 20) || (blockSize & (blockSize - 1)) != 0)
    return ContainerOpen::Refused(fileName + ": the VHD block size " + std::to_string(blockSize) + " is impossible");
  auto disk = std::make_shared<velVhdDynamicDisk>(outer, std::int64_t(size), blockSize, type == kDifferencing);
  std::string error;
  if (!disk->Load(header, fileName, error)) return ContainerOpen::Refused(error);
  return ContainerOpen::Opened(disk);
}

}  // namespace vel
