#include "cli/Json.h"

#include <charconv>

#include "common/Text.h"

namespace vel::cli {

void JsonWriter::Newline() {
  // Containers nested three deep (the entries of a listing) stay on one line each.
  if (!m_pretty || m_first.size() >= 3) return;
  m_out += '\n';
  m_out.append(m_first.size() * 2, ' ');
}

void JsonWriter::Key(std::string_view key) {
  if (!m_first.empty()) {
    if (!m_first.back()) m_out += ',';
    m_first.back() = false;
    Newline();
  }
  if (!key.empty()) {
    m_out += '"';
    m_out += key;
    m_out += m_pretty && m_first.size() < 3 ? "\": " : "\":";
  }
}

void JsonWriter::Escaped(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  // Bytes that are not UTF-8 (a Rock Ridge link target, a path given on the
  // command line) are read as names are: as the OEM code page.
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x80) continue;
    if (!IsValidUtf8(text)) {
      const std::string decoded = Utf16ToUtf8(Utf8OrOemToUtf16(text));
      Escaped(decoded);
      return;
    }
    break;
  }
  m_out += '"';
  std::size_t run = 0;  // start of the current run of characters that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // DEL and the C1 controls (U+0080-U+009F, C2 80-9F in UTF-8) need no escape in
    // JSON, but one printed raw reaches the terminal of whoever reads the output.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F && !c1) continue;
    m_out.append(text.data() + run, i - run);
    run = i + 1;
    if (c1) {
      const unsigned char code = static_cast<unsigned char>(text[++i]);
      run = i + 1;
      m_out += "\\u00";
      m_out += kHex[code >> 4];
      m_out += kHex[code & 15];
      continue;
    }
    switch (c) {
      case '"': m_out += "\\\""; break;
      case '\\': m_out += "\\\\"; break;
      case '\n': m_out += "\\n"; break;
      case '\r': m_out += "\\r"; break;
      case '\t': m_out += "\\t"; break;
      default:
        m_out += "\\u00";
        m_out += kHex[c >> 4];
        m_out += kHex[c & 15];
    }
  }
  m_out.append(text.data() + run, text.size() - run);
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
