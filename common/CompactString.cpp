/*
 * Keeps the string in one heap block of a 4-byte length, the bytes and a closing NUL, while an
 * empty string has no block.
 */
#include "common/CompactString.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace vel {

std::size_t CompactString::size() const {
  if (!m_block) return 0;
  std::uint32_t length = 0;
  std::memcpy(&length, m_block.get(), sizeof length);
  return length;
}

void CompactString::Assign(std::string_view text) {
  if (text.empty()) {
    m_block.reset();
    return;
  }
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("CompactString too long");
  const auto length = std::uint32_t(text.size());
  std::unique_ptr<char[]> block(new char[sizeof length + text.size() + 1]);
  std::memcpy(block.get(), &length, sizeof length);
  std::memcpy(block.get() + sizeof length, text.data(), text.size());
  block[sizeof length + text.size()] = '\0';
  // The old block is freed only here, so text may view this string's own bytes.
  m_block = std::move(block);
}

}  // namespace vel
