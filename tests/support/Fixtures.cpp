/*
 * Supplies what tests build their images from: a temporary folder, shell commands, small file
 * edits and a reader for JSON listings. AddSystemToolFolders changes the environment of the whole
 * process, so it has to run before the commands that depend on it. Run and Capture both hand their
 * exit status to ThrowWhenMissing, so an absent tool ends the test with an exception, not an
 * ordinary failure. The image wrappers read the whole source into memory and write a new file,
 * while Patch and Truncate change a file in place.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vel::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vellicor-test-XXXXXX";
  // mkdtemp replaces the X's inside the buffer itself, so pattern holds the real folder name only
  // after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor that
  // may run while a test's exception is unwinding.
  std::filesystem::remove_all(m_path, ec);
}

std::string Quote(const std::string& text) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void AddSystemToolFolders() {
  const char* path = std::getenv("PATH");
  std::string value = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  // Colons around both sides make only whole items match. With PATH=/usr/sbin:/bin, the text
  // ":/sbin:" is not found inside ":/usr/sbin:/bin:", so /sbin is still added.
  for (const char* folder : {"/usr/sbin", "/sbin"})
    if ((":" + value + ":").find(std::string(":") + folder + ":") == std::string::npos) value += std::string(":") + folder;
  ::setenv("PATH", value.c_str(), 1);
  UseUtf8ForTools();
}

void UseUtf8ForTools() {
  // The locale the tools would see: LC_ALL, else LC_CTYPE, else LANG.
  std::string locale;
  // The first variable that is not empty decides, even when a later one names a UTF-8 locale.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(name); v && *v) {
      locale = v;
      break;
    }
  std::string lower;
  for (char c : locale) lower += char(std::tolower(static_cast<unsigned char>(c)));
  // An empty locale also ends up here. LC_ALL is the one to set because it overrides the other
  // two.
  if (lower.find("utf-8") == std::string::npos && lower.find("utf8") == std::string::npos)
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

namespace {

// The shell says 127 when it cannot find the command. Going on would only meet
// a fixture that was never made; an exception ends the test with this message.
void ThrowWhenMissing(int status, const std::string& command) {
  // A status of -1 means the command could not be started or waited for, so it holds no exit code
  // to decode.
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
    throw std::runtime_error("a fixture tool is not installed (bash scripts/setup.sh core installs them): " + command);
}

}  // namespace

bool Run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  ThrowWhenMissing(status, command);
  const bool ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(ok) << "command failed: " << command;
  return ok;
}

// Standard error is not captured. exitCode becomes -1 when the command did not exit normally, for
// example when a signal ended it, and keeps its old value when popen fails.
std::string Capture(const std::string& command, int* exitCode) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = ::pclose(p);
  ThrowWhenMissing(status, command);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string SystemTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  for (std::size_t start = 0; start <= folders.size();) {
    // For the last folder find returns npos, which min turns into the end of the text; start then
    // moves past the size and the loop stops.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    // An empty item would give "/name" in the root folder, so it is skipped.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void Patch(const std::string& path, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
  // Opening for both input and output keeps the existing content; output alone would truncate the
  // file. The file must already exist.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Truncate(const std::string& path, std::int64_t size) { std::filesystem::resize_file(path, std::uintmax_t(size)); }

void WrapRawCd(const std::string& plain, const std::string& out, std::uint32_t stride) {
  const auto data = ReadBytes(plain);
  std::vector<std::uint8_t> raw;
  raw.reserve(data.size() / 2048 * stride);
  // A partial last sector still gets a full raw one: 5000 bytes make three sectors, the third with
  // 904 data bytes and zeros after them.
  for (std::size_t s = 0; s * 2048 < data.size(); ++s) {
    // The stride must be at least 2064, the 16 bytes in front plus 2048 of data. At 2352, 288 zero
    // bytes follow the data.
    std::vector<std::uint8_t> sector(stride, 0);
    sector[0] = 0x00;
    // Byte 11 keeps the zero from the fill and closes the sync pattern; the address in bytes 12 to
    // 14 stays zero in every sector.
    for (int i = 1; i <= 10; ++i) sector[std::size_t(i)] = 0xFF;
    sector[15] = 1;  // mode 1
    const std::size_t n = std::min<std::size_t>(2048, data.size() - s * 2048);
    std::copy_n(data.begin() + std::ptrdiff_t(s * 2048), n, sector.begin() + 16);
    raw.insert(raw.end(), sector.begin(), sector.end());
  }
  WriteBytes(out, raw);
}

void AddHeader(const std::string& plain, const std::string& out, std::int64_t headerSize) {
  auto data = ReadBytes(plain);
  data.insert(data.begin(), std::size_t(headerSize), 0x5A);
  WriteBytes(out, data);
}

namespace {

// A JSON string starting at text[pos] (the opening quote); pos ends after it.
std::string JsonStringAt(const std::string& text, std::size_t& pos) {
  std::string out;
  for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
    if (text[pos] != '\\' || pos + 1 >= text.size()) {
      out += text[pos];
      continue;
    }
    const char c = text[++pos];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        const unsigned code = unsigned(std::stoul(text.substr(pos + 1, 4), nullptr, 16));
        pos += 4;
        if (code < 0x80) {
          out += char(code);
        } else if (code < 0x800) {
          out += char(0xC0 | (code >> 6));
          out += char(0x80 | (code & 0x3F));
        } else {
          out += char(0xE0 | (code >> 12));
          out += char(0x80 | ((code >> 6) & 0x3F));
          out += char(0x80 | (code & 0x3F));
        }
        break;
      }
      default: out += c;
    }
  }
  ++pos;
  return out;
}

}  // namespace

// Reads only flat objects, as it does not follow nested objects or arrays inside an entry. Text
// without an "entries" array gives an empty result.
std::vector<std::map<std::string, std::string>> ParseListingEntries(const std::string& json) {
  std::vector<std::map<std::string, std::string>> entries;
  std::size_t pos = json.find("\"entries\"");
  if (pos == std::string::npos || (pos = json.find('[', pos)) == std::string::npos) return entries;
  auto skipSpace = [&] {
    while (pos < json.size() && std::isspace(static_cast<unsigned char>(json[pos]))) ++pos;
  };
  for (++pos;;) {
    skipSpace();
    if (pos >= json.size() || json[pos] == ']') break;
    if (json[pos] == ',') {
      ++pos;
      continue;
    }
    if (json[pos] != '{') break;
    ++pos;
    std::map<std::string, std::string> entry;
    for (;;) {
      skipSpace();
      if (pos >= json.size() || json[pos] == '}') break;
      if (json[pos] == ',') {
        ++pos;
        continue;
      }
      const std::string key = JsonStringAt(json, pos);
      skipSpace();
      ++pos;  // the colon
      skipSpace();
      if (pos < json.size() && json[pos] == '"') {
        entry[key] = JsonStringAt(json, pos);
      } else {
        // A number or literal runs to the next comma or brace, which is left for the loop to
        // handle: 12} stores "12" and stops at the brace.
        const std::size_t end = json.find_first_of(",}", pos);
        entry[key] = json.substr(pos, end - pos);
        pos = end;
      }
    }
    ++pos;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string FixturesDir() { return VELLICOR_FIXTURES_DIR; }

}  // namespace vel::test
