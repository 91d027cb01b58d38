#pragma once
// What a reader, a partition table or a container tells about the volume it read:
// one list of facts that `info` prints as text and as JSON and the properties
// windows show, so that each field is written once, where it is read.
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

enum class FactKind : std::uint8_t {
  Text,     // a JSON string
  Integer,  // a JSON number; Value holds its decimal digits
  Flag,     // a JSON true or false; Value is "yes" or "no", as the text shows it
  // Structure of the JSON document, which the text leaves out: Key opens an object
  // or an array (an object in an array has no Key), the End kinds close the last
  // one opened. A member of an array has no Key; outside an array, a fact without
  // a Key is for the text only.
  Group,
  GroupEnd,
  List,
  ListEnd,
};

struct TFact {
  std::string Label;  // the text caption ("FAT type"); empty: the fact is for JSON only
  std::string Key;    // the JSON key ("fat_type"); empty: text only, or a member of an array
  std::string Value;
  FactKind Kind = FactKind::Text;
};
using TFacts = std::vector<TFact>;

// Small builders, so that a reader's list reads as a table.
inline TFact TextFact(std::string label, std::string key, std::string value) {
  return {std::move(label), std::move(key), std::move(value), FactKind::Text};
}
inline TFact IntegerFact(std::string label, std::string key, std::int64_t value) {
  return {std::move(label), std::move(key), std::to_string(value), FactKind::Integer};
}
inline TFact FlagFact(std::string label, std::string key, bool value) {
  return {std::move(label), std::move(key), value ? "yes" : "no", FactKind::Flag};
}
inline TFact GroupFact(std::string key) { return {{}, std::move(key), {}, FactKind::Group}; }
inline TFact GroupEndFact() { return {{}, {}, {}, FactKind::GroupEnd}; }
inline TFact ListFact(std::string key) { return {{}, std::move(key), {}, FactKind::List}; }
inline TFact ListEndFact() { return {{}, {}, {}, FactKind::ListEnd}; }

// The value of the first fact with this JSON key (or, when none has it, this
// label), or "" when there is none: what a properties window reads its rows from.
inline std::string FactValue(const TFacts& facts, const std::string& keyOrLabel) {
  for (const TFact& f : facts)
    if (f.Key == keyOrLabel) return f.Value;
  for (const TFact& f : facts)
    if (f.Label == keyOrLabel) return f.Value;
  return {};
}

}  // namespace vel
