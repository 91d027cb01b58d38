#include "records/Digests.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <algorithm>

namespace vel {

struct velDigester::State {
  std::vector<DigestKind> Kinds;
  md5_ctx Md5{};
  sha1_ctx Sha1{};
  sha256_ctx Sha256{};

  void Reset() {
    md5_init(&Md5);
    sha1_init(&Sha1);
    sha256_init(&Sha256);
  }
};

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

const char* DigestName(DigestKind kind) {
  switch (kind) {
    case DigestKind::Md5: return "md5";
    case DigestKind::Sha1: return "sha1";
    case DigestKind::Sha256: return "sha256";
  }
  return "";
}

std::optional<DigestKind> DigestByName(std::string_view name) {
  for (DigestKind kind : {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha256})
    if (name == DigestName(kind)) return kind;
  return std::nullopt;
}

std::optional<std::vector<DigestKind>> ParseDigestList(std::string_view list) {
  std::vector<DigestKind> kinds;
  while (true) {
    const std::size_t comma = list.find(',');
    const auto kind = DigestByName(list.substr(0, comma));
    if (!kind || std::find(kinds.begin(), kinds.end(), *kind) != kinds.end()) return std::nullopt;
    kinds.push_back(*kind);
    if (comma == std::string_view::npos) return kinds;
    list.remove_prefix(comma + 1);
  }
}

velDigester::velDigester(const std::vector<DigestKind>& kinds) : m_state(std::make_unique<State>()) {
  m_state->Kinds = kinds;
  m_state->Reset();
}

velDigester::~velDigester() = default;
velDigester::velDigester(velDigester&&) noexcept = default;
velDigester& velDigester::operator=(velDigester&&) noexcept = default;

void velDigester::Update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (DigestKind kind : m_state->Kinds) switch (kind) {
      case DigestKind::Md5: md5_update(&m_state->Md5, size, p); break;
      case DigestKind::Sha1: sha1_update(&m_state->Sha1, size, p); break;
      case DigestKind::Sha256: sha256_update(&m_state->Sha256, size, p); break;
    }
}

std::vector<std::string> velDigester::FinishHex() {
  std::vector<std::string> out;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  for (DigestKind kind : m_state->Kinds) switch (kind) {
      case DigestKind::Md5:
        md5_digest(&m_state->Md5, MD5_DIGEST_SIZE, digest);
        out.push_back(Hex(digest, MD5_DIGEST_SIZE));
        break;
      case DigestKind::Sha1:
        sha1_digest(&m_state->Sha1, SHA1_DIGEST_SIZE, digest);
        out.push_back(Hex(digest, SHA1_DIGEST_SIZE));
        break;
      case DigestKind::Sha256:
        sha256_digest(&m_state->Sha256, SHA256_DIGEST_SIZE, digest);
        out.push_back(Hex(digest, SHA256_DIGEST_SIZE));
        break;
    }
  m_state->Reset();
  return out;
}

}  // namespace vel
