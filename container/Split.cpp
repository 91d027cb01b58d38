// Split raw images: one disk cut into parts named with a counting suffix
// (disk.001, disk.002...; disk.img.000...; disk.aa, disk.ab...). Opening any
// part opens the whole; a part missing between others is unreadable at its place.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "container/BlockDisk.h"
#include "container/Probes.h"

namespace vel {
namespace {

constexpr int kMaxParts = 10000;
constexpr int kMissingBeforeEnd = 8;  // names missing in a row that end the search

struct Part {
  std::string Name;
  std::int64_t Start = 0;
  std::int64_t Bytes = 0;
  std::shared_ptr<velByteSource> Source;  // null: missing
};

class velSplitDisk final : public velContainerDisk {
public:
  velSplitDisk(std::vector<Part> parts, std::int64_t size) : m_parts(std::move(parts)), m_size(size) {}
  std::string Format() const override { return "split image"; }
  std::int64_t Size() const override { return m_size; }
  TFacts Facts() const override {
    return {TextFact("Container", "container_format", Format()), IntegerFact("Virtual size", "virtual_size", m_size),
            IntegerFact("Parts", "parts", m_parts.size()), TextFact("First part", "first_part", m_parts.front().Name)};
  }
  std::vector<std::string> Problems() const override {
    std::vector<std::string> problems;
    for (const Part& p : m_parts)
      if (!p.Source) problems.push_back("part " + p.Name + " is missing");
    return problems;
  }

  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, size);
    if (offset < 0) return -1;
    if (offset >= m_size) return 0;
    const std::int64_t end = std::min<std::int64_t>(m_size, offset + std::int64_t(size));
    auto it = std::upper_bound(m_parts.begin(), m_parts.end(), offset,
                               [](std::int64_t o, const Part& p) { return o < p.Start; });
    if (it != m_parts.begin()) --it;
    bool failed = false;
    for (; it != m_parts.end() && it->Start < end; ++it) {
      const std::int64_t from = std::max(offset, it->Start), to = std::min(end, it->Start + it->Bytes);
      if (to <= from) continue;
      if (!it->Source ||
          it->Source->ReadAt(from - it->Start, out + (from - offset), std::size_t(to - from)) < to - from)
        failed = true;
    }
    return failed ? -1 : end - offset;
  }

  std::vector<ContainerRange> UnreadableRanges() override {
    std::vector<ContainerRange> ranges;
    for (const Part& p : m_parts)
      if (!p.Source) ranges.push_back({p.Start, p.Bytes});
    return JoinRanges(std::move(ranges));
  }

  std::string UnreadableReason(std::int64_t offset, std::int64_t size) const override {
    for (const Part& p : m_parts)
      if (p.Start < offset + size && p.Start + p.Bytes > offset)
        if (!p.Source) return "part " + p.Name + " is missing";
    return {};
  }

private:
  std::vector<Part> m_parts;
  std::int64_t m_size;
};

// The name of part n of a numeric (width digits) or alphabetic (width letters) series.
std::string PartName(const std::string& base, bool digits, std::size_t width, int n) {
  std::string suffix(width, digits ? '0' : 'a');
  for (std::size_t i = width; i-- > 0 && n > 0;) {
    const int radix = digits ? 10 : 26;
    suffix[i] = char((digits ? '0' : 'a') + n % radix);
    n /= radix;
  }
  return n > 0 ? std::string() : base + suffix;  // past the last name of that width
}

bool Exists(const std::string& name, struct stat& st) { return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

}  // namespace

ContainerOpen ProbeSplit(ProbeArgs outer, const std::string& fileName) {
  // Only the file itself is a part: a disk inside a container has no neighbours.
  struct stat own {
  }, opened{};
  if (outer->Fd() < 0 || ::fstat(outer->Fd(), &opened) != 0 || !Exists(fileName, own) || own.st_ino != opened.st_ino ||
      own.st_dev != opened.st_dev)
    return ContainerOpen::NotMine();
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return ContainerOpen::NotMine();
  const std::string suffix = fileName.substr(dot + 1);
  const bool digits = suffix.size() >= 2 && suffix.size() <= 4 &&
                      std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isdigit(c); });
  const bool letters = suffix.size() >= 2 && suffix.size() <= 3 &&
                       std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return c >= 'a' && c <= 'z'; });
  if (!digits && !letters) return ContainerOpen::NotMine();
  const std::string base = fileName.substr(0, dot + 1);
  struct stat st {};
  // Numbered series start at 000 or 001.
  int first = 0;
  if (digits && !Exists(PartName(base, true, suffix.size(), 0), st)) first = 1;
  std::vector<Part> parts;
  int missingInRow = 0;
  for (int n = first; n < kMaxParts && missingInRow < kMissingBeforeEnd; ++n) {
    const std::string name = PartName(base, digits, suffix.size(), n);
    if (name.empty()) break;
    if (!Exists(name, st)) {
      ++missingInRow;
      parts.push_back({name, 0, 0, nullptr});
      continue;
    }
    missingInRow = 0;
    parts.push_back({name, 0, st.st_size, OpenFileSource(name)});
  }
  while (!parts.empty() && !parts.back().Source) parts.pop_back();
  if (parts.size() < 2) return ContainerOpen::NotMine();
  // A missing part is taken to be as long as the first: every part but the last is.
  std::int64_t at = 0;
  const std::int64_t partBytes =
      std::find_if(parts.begin(), parts.end(), [](const Part& p) { return p.Source != nullptr; })->Bytes;
  for (Part& p : parts) {
    if (!p.Source) p.Bytes = partBytes;
    p.Start = at;
    at += p.Bytes;
  }
  return ContainerOpen::Opened(std::make_shared<velSplitDisk>(std::move(parts), at));
}

}  // namespace vel
