#pragma once
// SHA-256, for the checksums of a block map file and its ranges (libcrypto's,
// which uses the processor's SHA instructions where it has them).
#include <cstddef>
#include <memory>
#include <string>

namespace vel {

class tqSha256 {
public:
  tqSha256();
  ~tqSha256();
  tqSha256(tqSha256&&) noexcept;
  tqSha256& operator=(tqSha256&&) noexcept;
  void Add(const void* data, std::size_t size);
  // The digest as 64 lower-case hex digits; the object starts again afterwards.
  std::string HexDigest();

private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

}  // namespace vel
