/*
 * Builds and checks the error codes of CD sectors and takes the 2048 bytes of user data out of
 * them. Both codes work from one set of tables, made on first use. UserData checks the sync, then
 * follows the track's mode; either way the data is copied out before its EDC is compared, so a
 * BadEdc result still leaves the bytes in out. A writer needs sync, header and data in place
 * before WriteEcc.
 */
#include "cdimage/CdSector.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace vel::cd {
namespace {

struct Tables {
  std::array<std::uint32_t, 256> edc{};
  std::array<std::uint8_t, 256> eccF{}, eccB{};
  Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t e = i;
      // 0xD8018001 is the EDC polynomial with its bits reversed, since this CRC takes the lowest
      // bit first.
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
      edc[i] = e;
      const std::uint32_t f = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
      eccF[i] = std::uint8_t(f);
      // f is i doubled in GF(2^8), so i ^ f is i times 3 and eccB divides by 3: for i = 1, f is 2
      // and eccB[3] becomes 1.
      eccB[i ^ f] = std::uint8_t(i);
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// One parity block: majorCount columns of minorCount bytes of the sector from
// byte 12, walked diagonally; the parity goes to dest and dest + majorCount.
void EccBlock(const std::uint8_t* src, std::uint32_t majorCount, std::uint32_t minorCount, std::uint32_t majorMult,
              std::uint32_t minorInc, std::uint8_t* dest) {
  const Tables& t = T();
  const std::uint32_t size = majorCount * minorCount;
  for (std::uint32_t major = 0; major < majorCount; ++major) {
    // Columns start in pairs majorMult apart: for Q, column 3 starts at 86 + 1 = 87 and steps by
    // 88, wrapping at 2236.
    std::uint32_t index = (major >> 1) * majorMult + (major & 1);
    std::uint8_t a = 0, b = 0;
    for (std::uint32_t minor = 0; minor < minorCount; ++minor) {
      const std::uint8_t v = src[index];
      index += minorInc;
      if (index >= size) index -= size;
      a ^= v;
      b ^= v;
      a = t.eccF[a];
    }
    // b is the XOR of the column and a its sum weighted by powers of two; dividing 2a + b by 3
    // gives the first parity byte, and the second makes the whole column XOR to zero.
    a = t.eccB[t.eccF[a] ^ b];
    dest[major] = a;
    dest[major + majorCount] = a ^ b;
  }
}

constexpr std::uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

std::uint8_t Bcd(std::int64_t v) { return std::uint8_t(((v / 10) << 4) | (v % 10)); }

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// An EDC field of zeros over a sector whose parity is zero too: written by a tool
// that never computed error codes (wrapping a plain image); there is nothing to check.
SectorCheck CheckEdc(const std::uint8_t* from, std::size_t size, const std::uint8_t* stored, const std::uint8_t* parity,
                     std::size_t parityBytes) {
  const std::uint32_t want = std::uint32_t(stored[0]) | (std::uint32_t(stored[1]) << 8) |
                             (std::uint32_t(stored[2]) << 16) | (std::uint32_t(stored[3]) << 24);
  if (want == 0 && (parity == nullptr || AllZero(parity, parityBytes))) return SectorCheck::NoEdc;
  return Edc(from, size) == want ? SectorCheck::Good : SectorCheck::BadEdc;
}

}  // namespace

std::uint32_t Edc(const std::uint8_t* data, std::size_t size) {
  const Tables& t = T();
  std::uint32_t e = 0;
  for (std::size_t i = 0; i < size; ++i) e = (e >> 8) ^ t.edc[(e ^ data[i]) & 0xFF];
  return e;
}

void WriteEcc(std::uint8_t* sector, bool zeroMode2Header) {
  std::uint8_t header[4] = {};
  const bool mode2 = zeroMode2Header && sector[raw::Mode] == 2;
  if (mode2) {
    std::memcpy(header, sector + raw::Header, 4);
    std::memset(sector + raw::Header, 0, 4);
  }
  // P goes first: Q covers 52 * 43 = 2236 bytes from byte 12, up to byte 2248, and so takes in the
  // P parity.
  EccBlock(sector + raw::Header, 86, 24, 2, 86, sector + raw::EccP);
  EccBlock(sector + raw::Header, 52, 43, 86, 88, sector + raw::EccQ);
  if (mode2) std::memcpy(sector + raw::Header, header, 4);
}

bool HasSync(const std::uint8_t* sector) { return std::memcmp(sector, kSync, sizeof kSync) == 0; }
void WriteSync(std::uint8_t* sector) { std::memcpy(sector, kSync, sizeof kSync); }

void WriteHeader(std::uint8_t* sector, std::int64_t lba, std::uint8_t mode) {
  // LBA 0 is frame 150, written as 00:02:00.
  const std::int64_t a = lba + kPregapFrames;
  sector[raw::Header] = Bcd(a / (60 * kFramesPerSecond));
  sector[raw::Header + 1] = Bcd(a / kFramesPerSecond % 60);
  sector[raw::Header + 2] = Bcd(a % kFramesPerSecond);
  sector[raw::Mode] = mode;
}

SectorCheck UserData(const std::uint8_t* sector, bool mode2, std::uint8_t* out) {
  if (!HasSync(sector)) {
    std::memset(out, 0, kUserBytes);
    return SectorCheck::BadSync;
  }
  if (mode2) return Mode2UserData(sector + raw::Subheader, out);
  std::memcpy(out, sector + raw::Mode1Data, kUserBytes);
  return CheckEdc(sector, raw::Mode1Edc, sector + raw::Mode1Edc, sector + raw::EccP, 276);
}

SectorCheck Mode2UserData(const std::uint8_t* m2, std::uint8_t* out) {
  // m2 is the sector from its subheader: Form 1 data at 8, its EDC at 2056.
  std::memcpy(out, m2 + 8, kUserBytes);
  if (m2[2] & raw::SubmodeForm2) return SectorCheck::Form2;
  // The parity at 2060 from the subheader is byte 2076 of the full sector; 276 is P's 172 bytes
  // and Q's 104.
  return CheckEdc(m2, 8 + kUserBytes, m2 + 8 + kUserBytes, m2 + 8 + kUserBytes + 4, 276);
}

std::string Msf(std::int64_t frames) {
  if (frames < 0) frames = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(frames / (60 * kFramesPerSecond)),
                static_cast<long long>(frames / kFramesPerSecond % 60),
                static_cast<long long>(frames % kFramesPerSecond));
  return text;
}

}  // namespace vel::cd
