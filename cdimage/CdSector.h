#pragma once
// One CD sector as a disc stores it: 2352 bytes of sync, header, user data and
// error codes (or of audio samples), with 96 subchannel bytes after it in some
// layouts. The error detection code (EDC) is a 32-bit CRC with the polynomial
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, stored little-endian; the error
// correction code (ECC) is the P and Q Reed-Solomon parity over GF(2^8).
#include <cstddef>
#include <cstdint>
#include <string>

namespace vel::cd {

constexpr std::uint32_t kRawBytes = 2352;       // a frame's main channel
constexpr std::uint32_t kSubchannelBytes = 96;  // P to W, 12 bytes each
constexpr std::uint32_t kRawSubBytes = 2448;    // main channel and subchannel
constexpr std::uint32_t kUserBytes = 2048;      // Mode 1 and Mode 2 Form 1 user data
constexpr std::uint32_t kMode2Bytes = 2336;     // Mode 2 without sync and header
constexpr std::uint32_t kForm2Bytes = 2324;     // Mode 2 Form 2 user data
constexpr std::uint32_t kFramesPerSecond = 75;
constexpr std::int64_t kPregapFrames = 150;  // the two seconds before LBA 0

// Offsets in a 2352-byte sector.
namespace raw {
constexpr std::size_t Sync = 0;     // 12: 00, ten FF, 00
constexpr std::size_t Header = 12;  // 4: minute, second, frame (BCD), mode
constexpr std::size_t Mode = 15;
constexpr std::size_t Mode1Data = 16;    // 2048
constexpr std::size_t Mode1Edc = 2064;   // 4, over bytes 0..2063
constexpr std::size_t Mode1Zero = 2068;  // 8 zero bytes
constexpr std::size_t EccP = 2076;       // 172
constexpr std::size_t EccQ = 2248;       // 104
constexpr std::size_t Subheader = 16;    // Mode 2: 8 bytes, the 4 of file, channel, submode, coding twice
constexpr std::size_t Submode = 18;
constexpr std::size_t Form1Data = 24;   // 2048
constexpr std::size_t Form1Edc = 2072;  // 4, over bytes 16..2071
constexpr std::size_t Form2Data = 24;   // 2324
constexpr std::size_t Form2Edc = 2348;  // 4, over bytes 16..2347 (zero: not recorded)
constexpr std::uint8_t SubmodeForm2 = 0x20;
}  // namespace raw

std::uint32_t Edc(const std::uint8_t* data, std::size_t size);
// Writes the P and Q parity of a 2352-byte sector whose sync, header and data
// are in place. The parity of a Mode 2 sector is taken with its header as zero;
// zeroMode2Header false takes the header as it stands, as some writers check it.
void WriteEcc(std::uint8_t* sector, bool zeroMode2Header = true);
bool HasSync(const std::uint8_t* sector);
void WriteSync(std::uint8_t* sector);
// The BCD header of an absolute frame address (LBA + 150).
void WriteHeader(std::uint8_t* sector, std::int64_t lba, std::uint8_t mode);

// What reading a sector's 2048 bytes of user data found.
enum class SectorCheck { Good, NoEdc, BadEdc, BadSync, Form2 };
// A 2352-byte Mode 1 or Mode 2 sector's user data (the first 2048 bytes of a
// Form 2 sector's 2324) into out; mode2 tells how to read it, as the track says.
SectorCheck UserData(const std::uint8_t* sector, bool mode2, std::uint8_t* out);
// A 2336-byte Mode 2 sector (no sync, no header).
SectorCheck Mode2UserData(const std::uint8_t* sector, std::uint8_t* out);

// "mm:ss:ff" of a frame count.
std::string Msf(std::int64_t frames);

}  // namespace vel::cd
