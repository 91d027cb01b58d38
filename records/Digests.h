#pragma once
// Digests of file data, as archives and labs keep them: MD5, SHA-1 and SHA-256,
// several at once over one pass of the bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

enum class DigestKind : std::uint8_t { Md5, Sha1, Sha256 };

// "md5", "sha1", "sha256": the names the command line takes and DFXML writes.
const char* DigestName(DigestKind kind);
std::optional<DigestKind> DigestByName(std::string_view name);
// A comma-separated list ("sha256,md5"); none for an empty list, an unknown name or
// a name given twice.
std::optional<std::vector<DigestKind>> ParseDigestList(std::string_view list);

// Computes the chosen digests over the bytes given to Update.
class velDigester {
public:
  explicit velDigester(const std::vector<DigestKind>& kinds);
  ~velDigester();
  velDigester(velDigester&&) noexcept;
  velDigester& operator=(velDigester&&) noexcept;

  void Update(const void* data, std::size_t size);
  // The digests in lower-case hex, in the order of the kinds; the digester then
  // starts again from no bytes.
  std::vector<std::string> FinishHex();

private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace vel
