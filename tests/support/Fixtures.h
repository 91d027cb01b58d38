#pragma once
// Test fixtures: temporary folders, real tools run at test time, and helpers that
// wrap or damage a real image.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vel::test {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// Puts /usr/sbin and /sbin at the end of PATH where they are missing: the tools
// that make fixtures (mkfs.fat, sfdisk) live there, outside a normal user's PATH.
// Also gives the tools a UTF-8 locale (C.UTF-8) when the tests run without one,
// so that names outside ASCII reach the images as written.
void AddSystemToolFolders();
void UseUtf8ForTools();

// Runs a shell command; fails the current test (and returns false) when it does not exit 0.
bool Run(const std::string& command);
// Runs a command and returns its standard output.
std::string Capture(const std::string& command, int* exitCode = nullptr);
std::string Quote(const std::string& text);
// The text without its trailing newlines and spaces (a command's one-line answer).
std::string TrimEnd(std::string text);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
// Overwrites bytes at offset in place.
void Patch(const std::string& path, std::int64_t offset, const std::vector<std::uint8_t>& bytes);
void Truncate(const std::string& path, std::int64_t size);

// Writes plain (2048-byte sectors) as raw CD sectors of `stride` bytes: 12 sync
// bytes, a 4-byte header, 2048 data bytes and the rest zero.
void WrapRawCd(const std::string& plain, const std::string& out, std::uint32_t stride = 2352);
// Writes `headerSize` bytes of header in front of the image.
void AddHeader(const std::string& plain, const std::string& out, std::int64_t headerSize);

// The "entries" of `vellicor-cli ls --json` output: per entry, each field's value
// (strings unescaped, other values as written).
std::vector<std::map<std::string, std::string>> ParseListingEntries(const std::string& json);

// The full path of a system tool (losetup, mkfs.fat), looked up in PATH and in
// /usr/sbin and /sbin, which a user's PATH often lacks; empty when not installed.
std::string SystemTool(const std::string& name);

// The folder of the source tree's test data (tests/fixtures).
std::string FixturesDir();

}  // namespace vel::test
