#include "cli/Json.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "common/Text.h"

namespace vel::cli {

void JsonWriter::Newline() {
  // Containers nested three deep (the entries of a listing) stay on one line each.
  if (!m_pretty || m_first.size() >= 3) return;
  m_out += '\n';
  m_out.append(m_first.size() * 2, ' ');
}

void JsonWriter::Key(std::string_view key) {
  // The comma, the key and its colon go out in one append: a listing writes a
  // dozen of them for every entry.
  char text[64];
  std::size_t n = 0;
  if (!m_first.empty()) {
    if (!m_first.back()) text[n++] = ',';
    m_first.back() = false;
    if (m_pretty && m_first.size() < 3) {
      m_out.append(text, n);
      n = 0;
      Newline();
    }
  }
  if (!key.empty()) {
    const bool spaced = m_pretty && m_first.size() < 3;
    if (key.size() + 4 > sizeof text - n) {
      m_out.append(text, n);
      m_out += '"';
      m_out += key;
      m_out += spaced ? "\": " : "\":";
      return;
    }
    text[n++] = '"';
    key.copy(text + n, key.size());
    n += key.size();
    text[n++] = '"';
    text[n++] = ':';
    if (spaced) text[n++] = ' ';
  }
  m_out.append(text, n);
}

namespace {

// Per byte: 1 where a string needs an escape (C0 controls, the quote, the
// backslash, DEL), 2 from 0x80 (UTF-8 to check; C2 may start a C1 control).
constexpr std::array<std::uint8_t, 256> kJsonByte = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = 1;
  t['"'] = t['\\'] = t[0x7F] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[std::size_t(c)] = 2;
  return t;
}();

}  // namespace

void JsonWriter::AppendEscaped(std::string_view text, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  // Most strings are plain ASCII: they go out as they are.
  std::size_t plain = 0;
  while (plain < text.size() && kJsonByte[static_cast<unsigned char>(text[plain])] == 0) ++plain;
  if (plain == text.size()) {
    out += text;
    return;
  }
  // Bytes that are not UTF-8 (a Rock Ridge link target, a path given on the
  // command line) are read as names are: as the OEM code page.
  for (std::size_t i = plain; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    if (!IsValidUtf8(text)) {
      const std::string decoded = Utf16ToUtf8(Utf8OrOemToUtf16(text));
      AppendEscaped(decoded, out);
      return;
    }
    break;
  }
  std::size_t run = 0;  // start of the current run of characters that need no escape
  for (std::size_t i = plain; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // DEL and the C1 controls (U+0080-U+009F, C2 80-9F in UTF-8) need no escape in
    // JSON, but one printed raw reaches the terminal of whoever reads the output.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (kJsonByte[c] != 1 && !c1) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (c1) {
      const unsigned char code = static_cast<unsigned char>(text[++i]);
      run = i + 1;
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text.data() + run, text.size() - run);
}

void JsonWriter::Escaped(std::string_view text) {
  m_out += '"';
  AppendEscaped(text, m_out);
  m_out += '"';
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
  Key(key);
  m_out += '{';
  m_first.push_back(true);
  if (m_first.size() == 1) Int("schema", kJsonSchema);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  const bool empty = m_first.back();
  // Read before the pop, while the container still counts. Closing the third level leaves a depth
  // of 2, at which Newline would break the line and split a listing entry.
  const bool compact = m_first.size() >= 3;
  m_first.pop_back();
  if (!empty && !compact) Newline();
  m_out += '}';
  return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key) {
  Key(key);
  m_out += '[';
  m_first.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  const bool empty = m_first.back();
  const bool compact = m_first.size() >= 3;
  m_first.pop_back();
  if (!empty && !compact) Newline();
  m_out += ']';
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  Escaped(value);
  return *this;
}

JsonWriter& JsonWriter::Plain(std::string_view key, std::string_view value) {
  Key(key);
  m_out += '"';
  m_out += value;
  m_out += '"';
  return *this;
}

JsonWriter& JsonWriter::Int(std::string_view key, std::int64_t value) {
  Key(key);
  // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits.
  char buffer[24];
  m_out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
  Key(key);
  m_out += value ? "true" : "false";
  return *this;
}

}  // namespace vel::cli
