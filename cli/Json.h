#pragma once
// A small streaming JSON writer: objects, arrays, strings, numbers and booleans,
// with commas and indentation handled for the caller. Keys are the program's own
// plain ASCII names and are written as they are; every string value comes out as
// valid UTF-8, with every control character (C0, DEL, C1) escaped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel::cli {

// The version of the documents' keys (docs/json.md), written first in every
// top-level object as "schema"; it grows when a key changes meaning.
constexpr int kJsonSchema = 1;

class JsonWriter {
public:
  explicit JsonWriter(std::string& out, bool pretty = true) : m_out(out), m_pretty(pretty) {}

  JsonWriter& BeginObject(std::string_view key = {});
  JsonWriter& EndObject();
  JsonWriter& BeginArray(std::string_view key = {});
  JsonWriter& EndArray();
  JsonWriter& String(std::string_view key, std::string_view value);
  // What String writes between the quotes, appended to out.
  static void AppendEscaped(std::string_view text, std::string& out);
  // A string known to need no escape (a date, a number in text), written as it is.
  JsonWriter& Plain(std::string_view key, std::string_view value);
  JsonWriter& Int(std::string_view key, std::int64_t value);
  JsonWriter& Bool(std::string_view key, bool value);
  // Starts a value of the open array (its comma, its line break) that the caller
  // appends to out itself, whole; returns out.
  std::string& Element() {
    Key({});
    return m_out;
  }

private:
  void Key(std::string_view key);
  void Escaped(std::string_view text);
  void Newline();

  std::string& m_out;
  bool m_pretty;
  std::vector<std::uint8_t> m_first;  // per open container: no member written yet
};

}  // namespace vel::cli
