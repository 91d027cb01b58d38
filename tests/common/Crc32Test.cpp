/*
 * Checks Crc32 against the standard check value for nine digits, and a null pointer with length
 * zero.
 */
#include "common/Crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vel {
namespace {

TEST(Crc32Test, StandardCheckValues) {
  constexpr std::string_view check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

}  // namespace
}  // namespace vel
