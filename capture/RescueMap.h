#pragma once
// The map of a capture: which byte ranges of the drive were read, which failed
// and which were never tried, in the plain-text mapfile format that rescue tools
// share (ddrescuelog reads it). A stopped capture resumes from it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vel {

// The status letter of a block, as the format writes it.
enum class TMapStatus : char {
  NonTried = '?',
  NonTrimmed = '*',
  NonScraped = '/',
  BadSector = '-',
  Finished = '+',
};

class tqRescueMap {
public:
  struct Block {
    std::int64_t Pos = 0;
    std::int64_t Size = 0;
    TMapStatus Status = TMapStatus::NonTried;
  };

  // A map of size bytes, none of them tried.
  explicit tqRescueMap(std::int64_t size = 0);

  // Reads a map; false with the reason in error when it is not one (blocks not
  // contiguous from 0, a bad status letter, a number that does not parse).
  bool Load(const std::string& path, std::string& error);
  // Writes the map through a temporary name beside it, synced and renamed, so a
  // crash leaves the old map or the new one, never a torn one.
  bool Save(const std::string& path, std::string& error) const;
  // The map as text (what Save writes).
  std::string Text() const;

  // Marks [pos, pos + size) with status, clipped to the map.
  void Mark(std::int64_t pos, std::int64_t size, TMapStatus status);
  // Makes the map size bytes long: a longer map gets untried blocks at its end.
  void Resize(std::int64_t size);

  std::int64_t Size() const { return m_size; }
  std::vector<Block> Blocks() const;
  std::vector<Block> BlocksWith(TMapStatus status) const;
  std::int64_t BytesWith(TMapStatus status) const;
  // The status of the byte at pos (NonTried outside the map).
  TMapStatus StatusAt(std::int64_t pos) const;
  // The block holding pos; a NonTried block of size 0 outside the map.
  Block BlockAt(std::int64_t pos) const;

  // The status line: where the capture is, what it is doing, which pass.
  std::int64_t CurrentPos = 0;
  char CurrentStatus = '?';
  int CurrentPass = 1;

private:
  // Splits the block holding at so that a block starts there.
  void Cut(std::int64_t at);

  // Block start -> (size, status); blocks cover [0, m_size) without gaps, and
  // neighbours never share a status.
  std::map<std::int64_t, std::pair<std::int64_t, TMapStatus>> m_blocks;
  std::int64_t m_size = 0;
};

}  // namespace vel
