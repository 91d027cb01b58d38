/*
 * Keeps a drive as byte ranges ordered by their start, and turns them into text and back. Mark
 * cuts the blocks at both ends of a range, replaces what lies between and joins equal neighbours;
 * Resize and Load call it after adding a block to restore that last rule. Lookups take the last
 * block that starts at or before a position, which works only because the blocks leave no gaps.
 * Load fills a separate map and Save a separate file, so a failure on the way leaves the old one
 * in place.
 */
#include "capture/RescueMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vel {
namespace {

bool IsBlockStatus(char c) { return c == '?' || c == '*' || c == '/' || c == '-' || c == '+'; }
// The status line may also say the tool was filling or generating a map.
bool IsCurrentStatus(char c) { return IsBlockStatus(c) || c == 'F' || c == 'G'; }

// A number as the format writes it: 0x hex, or decimal; never negative.
bool ParseNumber(const std::string& word, std::int64_t& value) {
  if (word.empty() || word[0] == '-') return false;
  // strtoll reports overflow only through errno, so an older value has to be cleared first.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: 0x200 gives 512. The test of end below turns down
  // trailing characters, as in 12k.
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (errno != 0 || end == word.c_str() || *end != '\0' || v < 0) return false;
  value = v;
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

tqRescueMap::tqRescueMap(std::int64_t size) { Resize(size); }

void tqRescueMap::Resize(std::int64_t size) {
  if (size < 0) size = 0;
  if (size > m_size) {
    m_blocks[m_size] = {size - m_size, TMapStatus::NonTried};
    const std::int64_t oldSize = m_size;
    // Raised before the call to Mark, which clips to m_size and would otherwise ignore the new
    // range.
    m_size = size;
    if (oldSize > 0) Mark(oldSize, size - oldSize, TMapStatus::NonTried);  // merges with a '?' before it
    return;
  }
  if (size < m_size) {
    // Cut needs the old m_size, as it ignores a position at or past the end. Shrinking to 0 cuts
    // nothing and erases all blocks.
    Cut(size);
    m_blocks.erase(m_blocks.lower_bound(size), m_blocks.end());
    m_size = size;
  }
}

// The two halves share a status, which breaks the rule on neighbours until the caller erases or
// replaces one of them. Positions 0 and m_size are borders already.
void tqRescueMap::Cut(std::int64_t at) {
  if (at <= 0 || at >= m_size) return;
  auto it = std::prev(m_blocks.upper_bound(at));
  if (it->first == at) return;
  // Copied before the first half is shortened, since the size of the second half comes from the
  // old size. Cutting a block of 100 bytes at 0 at position 30 leaves 30 bytes and adds 70 at 30.
  const auto [blockSize, blockStatus] = it->second;
  it->second.first = at - it->first;
  m_blocks[at] = {it->first + blockSize - at, blockStatus};
}

void tqRescueMap::Mark(std::int64_t pos, std::int64_t size, TMapStatus status) {
  if (size <= 0 || pos >= m_size) return;
  // Compares with the room left, so pos + size is not computed when it would pass the end and
  // perhaps overflow. In a map of 100 bytes, 50 bytes at 90 exceed the 10 left, and end becomes
  // 100.
  std::int64_t end = size > m_size - std::max<std::int64_t>(pos, 0) ? m_size : pos + size;
  if (pos < 0) pos = 0;
  if (end <= pos) return;
  // [pos, end) becomes whole blocks.
  Cut(pos);
  Cut(end);
  // After both cuts no block crosses pos or end, so whole blocks can go. Marking 20 bytes at 40 in
  // an untried map of 100 leaves blocks of 40, 20 and 40 bytes.
  m_blocks.erase(m_blocks.lower_bound(pos), m_blocks.lower_bound(end));
  auto it = m_blocks.emplace(pos, std::make_pair(end - pos, status)).first;
  // Join neighbours of the same status, so the map stays as short as it can be.
  if (auto next = std::next(it); next != m_blocks.end() && next->second.second == status) {
    it->second.first += next->second.first;
    m_blocks.erase(next);
  }
  // Done after the join with the next block, because this one erases the entry that it points to.
  if (it != m_blocks.begin()) {
    if (auto prev = std::prev(it); prev->second.second == status) {
      prev->second.first += it->second.first;
      m_blocks.erase(it);
    }
  }
}

std::vector<tqRescueMap::Block> tqRescueMap::Blocks() const {
  std::vector<Block> out;
  out.reserve(m_blocks.size());
  for (const auto& [pos, block] : m_blocks) out.push_back({pos, block.first, block.second});
  return out;
}

std::vector<tqRescueMap::Block> tqRescueMap::BlocksWith(TMapStatus status) const {
  std::vector<Block> out;
  for (const auto& [pos, block] : m_blocks)
    if (block.second == status) out.push_back({pos, block.first, block.second});
  return out;
}

std::int64_t tqRescueMap::BytesWith(TMapStatus status) const {
  std::int64_t total = 0;
  for (const auto& [pos, block] : m_blocks)
    if (block.second == status) total += block.first;
  return total;
}

TMapStatus tqRescueMap::StatusAt(std::int64_t pos) const {
  if (pos < 0 || pos >= m_size) return TMapStatus::NonTried;
  // The first block starting after pos is one too far, so the one before it holds pos. The range
  // test above guarantees that there is one.
  return std::prev(m_blocks.upper_bound(pos))->second.second;
}

tqRescueMap::Block tqRescueMap::BlockAt(std::int64_t pos) const {
  if (pos < 0 || pos >= m_size) return {pos, 0, TMapStatus::NonTried};
  const auto it = std::prev(m_blocks.upper_bound(pos));
  return {it->first, it->second.first, it->second.second};
}

// The status line must come before the blocks, as Load takes the first line that is not a comment
// for it. Numbers have at least 8 hex digits, so 512 is written as 0x00000200.
std::string tqRescueMap::Text() const {
  std::string text = "# Rescue map of a capture, written by Vellicor " VELLICOR_VERSION "\n";
  char line[96];
  text += "# current_pos  current_status  current_pass\n";
  std::snprintf(line, sizeof line, "0x%08" PRIX64 "     %c               %d\n", std::uint64_t(CurrentPos),
                CurrentStatus, CurrentPass);
  text += line;
  text += "#      pos        size  status\n";
  for (const auto& [pos, block] : m_blocks) {
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", std::uint64_t(pos),
                  std::uint64_t(block.first), char(block.second));
    text += line;
  }
  return text;
}

bool tqRescueMap::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "Cannot read the map " + path + ": " + std::strerror(errno);
    return false;
  }
  tqRescueMap loaded;
  bool statusLineSeen = false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::string a, b, c, extra;
    words >> a >> b >> c >> extra;
    const std::string where = path + ", line " + std::to_string(number);
    if (!statusLineSeen) {
      // The pass may be absent from the line and is then 1.
      std::int64_t pos = 0, pass = 1;
      if (!ParseNumber(a, pos) || b.size() != 1 || !IsCurrentStatus(b[0]) || (!c.empty() && !ParseNumber(c, pass))) {
        error = "The map's status line is not readable (" + where + ")";
        return false;
      }
      loaded.CurrentPos = pos;
      loaded.CurrentStatus = b[0];
      // Limited before the conversion, so a huge number in the file cannot overflow the int.
      loaded.CurrentPass = int(std::min<std::int64_t>(pass, 1 << 20));
      statusLineSeen = true;
      continue;
    }
    std::int64_t pos = 0, size = 0;
    if (!ParseNumber(a, pos) || !ParseNumber(b, size) || size == 0 || c.size() != 1 || !IsBlockStatus(c[0]) ||
        !extra.empty()) {
      error = "The map has a block that is not readable (" + where + ")";
      return false;
    }
    // Each block must start where the last one ended, the first at 0, so gaps, overlaps and a
    // wrong order are refused. The second test keeps pos + size from overflowing.
    if (pos != loaded.m_size || size > INT64_MAX - pos) {
      error = "The map's blocks do not follow each other (" + where + ")";
      return false;
    }
    loaded.m_blocks[pos] = {size, TMapStatus(c[0])};
    loaded.m_size = pos + size;
    loaded.Mark(pos, size, TMapStatus(c[0]));  // joins it with a neighbour of the same status
  }
  // A file that is empty or holds only comments ends here; a status line without blocks loads as a
  // map of size 0.
  if (!statusLineSeen) {
    error = "The file " + path + " is not a rescue map";
    return false;
  }
  *this = std::move(loaded);
  return true;
}

bool tqRescueMap::Save(const std::string& path, std::string& error) const {
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "Cannot write the map " + path + ": " + std::strerror(errno);
    return false;
  }
  // Synced before the rename, so the final name is not given to a file whose data has yet to reach
  // the disk.
  const bool written = WriteAll(fd, Text()) && ::fsync(fd) == 0;
  // Taken before close can change errno, for the message about a failed write or sync.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    error = "Cannot write the map " + path + ": " + std::strerror(written && closed ? errno : writeErrno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vel
