/*
 * Builds a CD image in memory as a flat array of 2048-byte blocks and saves it to a file. The
 * constructor lays down the descriptors at blocks 16 and 17; the other calls then fill the root
 * fields, append directory records or write raw bytes. Records go into a block in call order, each
 * starting where m_used says the last one ended.
 */
#include "CraftedIso.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "iso/IsoLayout.h"

namespace vel::test {
namespace {

// Stores the value little-endian in bytes 0-3 and big-endian in 4-7: 0x01020304 becomes 04 03 02
// 01 01 02 03 04.
void BothEndian32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    at[i] = std::uint8_t(v >> (8 * i));
    at[7 - i] = std::uint8_t(v >> (8 * i));
  }
}
// The same in four bytes: 2048 (0x0800) becomes 00 08 08 00.
void BothEndian16(std::uint8_t* at, std::uint16_t v) {
  at[0] = at[3] = std::uint8_t(v);
  at[1] = at[2] = std::uint8_t(v >> 8);
}

}  // namespace

// Needs at least 18 blocks, since blocks 16 and 17 are written here. Root extent and size stay
// zero until SetRoot.
CraftedIso::CraftedIso(std::uint32_t blocks) : Bytes(std::size_t(blocks) * 2048), m_used(blocks) {
  std::uint8_t* pvd = Bytes.data() + 16 * 2048;
  pvd[vd::Type] = vd::TypePrimary;
  std::memcpy(pvd + vd::StandardId, "CD001", 5);
  pvd[vd::Version] = 1;
  BothEndian32(pvd + vd::VolumeSpaceSize, blocks);
  BothEndian16(pvd + vd::VolumeSetSize, 1);
  BothEndian16(pvd + vd::LogicalBlockSize, 2048);
  pvd[vd::RootRecord + dr::Length] = dr::RootSize;
  pvd[vd::RootRecord + dr::Flags] = dr::FlagDirectory;
  pvd[vd::RootRecord + dr::IdLength] = 1;
  std::uint8_t* end = Bytes.data() + 17 * 2048;
  end[vd::Type] = vd::TypeTerminator;
  std::memcpy(end + vd::StandardId, "CD001", 5);
  end[vd::Version] = 1;
}

void CraftedIso::SetRoot(std::uint32_t extent, std::uint32_t size) {
  std::uint8_t* root = Bytes.data() + 16 * 2048 + vd::RootRecord;
  BothEndian32(root + dr::Extent, extent);
  BothEndian32(root + dr::DataLength, size);
}

std::size_t CraftedIso::AddRecord(std::uint32_t block, const std::string& id, std::uint32_t extent, std::uint32_t size,
                                  bool folder, const std::vector<std::uint8_t>& systemUse) {
  const std::size_t idLength = id.size();
  // An even-length identifier gets a padding byte after it: "D0" takes two bytes and one of
  // padding, "A.TXT;1" takes seven and none.
  const std::size_t length = dr::Id + idLength + (idLength % 2 == 0 ? 1 : 0) + systemUse.size();
  EXPECT_LE(length, 255u);
  // A directory record may not cross a block boundary.
  EXPECT_LE(m_used[block] + length, 2048u);
  const std::size_t at = std::size_t(block) * 2048 + m_used[block];
  std::uint8_t* r = Bytes.data() + at;
  r[dr::Length] = std::uint8_t(length + length % 2);
  BothEndian32(r + dr::Extent, extent);
  BothEndian32(r + dr::DataLength, size);
  r[dr::RecordDate] = 100;
  r[dr::RecordDate + 1] = r[dr::RecordDate + 2] = 1;
  r[dr::Flags] = folder ? dr::FlagDirectory : 0;
  BothEndian16(r + 28, 1);  // volume sequence number
  r[dr::IdLength] = std::uint8_t(idLength);
  std::memcpy(r + dr::Id, id.data(), idLength);
  std::copy(systemUse.begin(), systemUse.end(), r + dr::Id + idLength + (idLength % 2 == 0 ? 1 : 0));
  // Rounded up as in the length byte, so the next record starts at an even offset.
  m_used[block] += length + length % 2;
  return at;
}

void CraftedIso::AddDots(std::uint32_t block, std::uint32_t size, std::uint32_t parent, bool rockRidge) {
  std::vector<std::uint8_t> su;
  if (rockRidge) su = {'S', 'P', 7, 1, 0xBE, 0xEF, 0, 'R', 'R', 5, 1, 0x81};
  // The identifiers are single bytes 0 and 1, not text. Call this before AddRecord on the same
  // block, so that the dots come first.
  AddRecord(block, std::string(1, '\0'), block, size, true, su);
  AddRecord(block, std::string(1, '\1'), parent, 2048, true);
}

// Leaves m_used alone, so a record added to the same block later can overwrite these bytes.
void CraftedIso::Put(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  std::memcpy(Bytes.data() + offset, bytes.data(), bytes.size());
}

void CraftedIso::Write(const std::string& path, std::int64_t fileSize) const {
  // The temporary stream closes at the end of this statement, so the data is in the file before
  // truncate sets its length.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  if (fileSize > 0) {
    EXPECT_EQ(::truncate(path.c_str(), fileSize), 0);
  }
}

std::vector<std::uint8_t> NmEntry(const std::string& name, std::uint8_t flags) {
  // Sized once, then filled: GCC 12 reports a false -Warray-bounds for an insert
  // that grows a five-byte vector.
  std::vector<std::uint8_t> e(5 + name.size());
  e[0] = 'N';
  e[1] = 'M';
  e[2] = std::uint8_t(5 + name.size());
  e[3] = 1;
  e[4] = flags;
  std::copy(name.begin(), name.end(), e.begin() + 5);
  return e;
}

}  // namespace vel::test
