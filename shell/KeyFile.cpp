/*
 * Looks up and edits single values in "[Group]" text files. Nothing is cached: each lookup or edit
 * loads the lines afresh, and a file that cannot be opened counts as having no lines. The readers
 * walk the lines while tracking whether they are inside the wanted group. The writer changes one
 * line in memory and hands the whole text to ReplaceFile, which swaps it in by a rename.
 */
#include "shell/KeyFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vel {
namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A trailing "\r" goes too, so CRLF files compare equal: "  a b \r" has first 2 and last 4, giving
// the three characters "a b".
std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool IsGroupLine(const std::string& line) {
  const std::string t = Trimmed(line);
  // The size test comes first because front() and back() are undefined on an empty string.
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of a "key=value" line, blanks around it dropped; "" for other lines.
std::string KeyOf(const std::string& line) {
  const std::string t = Trimmed(line);
  if (t.empty() || t[0] == '#') return {};
  const std::size_t eq = t.find('=');
  return eq == std::string::npos ? std::string() : Trimmed(t.substr(0, eq));
}

}  // namespace

std::optional<std::string> ReadKeyFileValue(const std::string& path, const std::string& group, const std::string& key) {
  bool inGroup = false;
  for (const std::string& line : ReadLines(path)) {
    if (IsGroupLine(line)) {
      inGroup = Trimmed(line) == "[" + group + "]";
    } else if (inGroup && KeyOf(line) == key) {
      // Cut at the first "=" only, so "Exec=a --x=1" yields "a --x=1".
      return Trimmed(line.substr(line.find('=') + 1));
    }
  }
  return std::nullopt;
}

std::map<std::string, std::string> ReadKeyFileGroup(const std::string& path, const std::string& group) {
  std::map<std::string, std::string> values;
  bool inGroup = false;
  for (const std::string& line : ReadLines(path)) {
    if (IsGroupLine(line)) {
      inGroup = Trimmed(line) == "[" + group + "]";
      continue;
    }
    const std::string key = inGroup ? KeyOf(line) : std::string();
    if (!key.empty() && key.find('[') == std::string::npos)
      values.emplace(key, Trimmed(line.substr(line.find('=') + 1)));
  }
  return values;
}

bool WriteKeyFileValue(const std::string& path, const std::string& group, const std::string& key,
                       const std::optional<std::string>& value) {
  std::vector<std::string> lines = ReadLines(path);
  const std::string header = "[" + group + "]";
  bool groupFound = false, inGroup = false, done = false;
  std::size_t insertAt = lines.size();
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    if (IsGroupLine(lines[i])) {
      if (inGroup) break;  // the group ended without the key
      inGroup = Trimmed(lines[i]) == header;
      if (inGroup) groupFound = true, insertAt = i + 1;
    } else if (inGroup) {
      // Tracks the last line with content, so a new key lands before the blank lines that close
      // the group. With "[A]", "x=1", "", "[B]", a key added to A goes in at index 2.
      if (!Trimmed(lines[i]).empty()) insertAt = i + 1;
      if (KeyOf(lines[i]) == key) {
        if (value)
          lines[i] = key + "=" + *value;
        else
          lines.erase(lines.begin() + std::ptrdiff_t(i));
        // Ends the loop, so i is not used again after the erase has shifted the lines.
        done = true;
      }
    }
  }
  if (!done && !value) return true;  // nothing to remove
  // From here on value is set, which makes *value below valid.
  if (!done) {
    if (!groupFound) {
      if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.push_back("");
      lines.push_back(header);
      insertAt = lines.size();
    }
    lines.insert(lines.begin() + std::ptrdiff_t(insertAt), key + "=" + *value);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return ReplaceFile(path, text);
}

// The file a path names: a symbolic link (a dotfile manager's mimeapps.list) is
// followed, so the link stays and the file it points at is what changes.
static std::filesystem::path FinalTarget(std::filesystem::path path) {
  std::error_code ec;
  // The hop limit ends a cycle of links. A link to a file that does not exist yet is still
  // followed, so that file gets created.
  for (int hop = 0; hop < 40 && std::filesystem::is_symlink(path, ec); ++hop) {
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    // A relative link counts from the folder holding the link, not from the working directory.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  std::error_code ec;
  const std::filesystem::path target = FinalTarget(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // Same folder as the target, so the rename stays within one file system.
  const std::string temp = target.string() + ".vellicor-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Pushes buffered text out now, so that a full disk shows in the check below and not after the
    // rename.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) std::remove(temp.c_str());
  return !ec;
}

}  // namespace vel
