/*
 * Computes digests with libcrypto and maps their kinds to and from names. A velDigester keeps one
 * context per kind, feeds the same bytes to each in Update, and in FinishHex collects the results
 * and starts the contexts afresh, so one object serves many files in turn.
 */
#include "records/Digests.h"

#include <openssl/evp.h>

#include <algorithm>

namespace vel {

// One libcrypto context per kind: it uses the processor's SHA instructions where
// it has them.
struct velDigester::State {
  // Kinds and Contexts run in parallel: Contexts[i] computes Kinds[i], which also fixes the order
  // of the results.
  std::vector<DigestKind> Kinds;
  std::vector<EVP_MD_CTX*> Contexts;

  ~State() {
    for (EVP_MD_CTX* c : Contexts) EVP_MD_CTX_free(c);
  }
  static const EVP_MD* Method(DigestKind kind) {
    switch (kind) {
      case DigestKind::Md5: return EVP_md5();
      case DigestKind::Sha1: return EVP_sha1();
      case DigestKind::Sha256: return EVP_sha256();
    }
    return EVP_sha256();
  }
  void Reset() {
    for (std::size_t i = 0; i < Kinds.size(); ++i) EVP_DigestInit_ex(Contexts[i], Method(Kinds[i]), nullptr);
  }
};

namespace {

// Two digits for each byte, high half first, so 0x0f gives "0f".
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
  // The match is exact: upper case or surrounding blanks find nothing.
  for (DigestKind kind : {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha256})
    if (name == DigestName(kind)) return kind;
  return std::nullopt;
}

std::optional<std::vector<DigestKind>> ParseDigestList(std::string_view list) {
  std::vector<DigestKind> kinds;
  while (true) {
    const std::size_t comma = list.find(',');
    // Without a comma, find gives npos and substr takes all that is left. "md5," leaves an empty
    // last name, which matches no kind, so the list is refused.
    const auto kind = DigestByName(list.substr(0, comma));
    if (!kind || std::find(kinds.begin(), kinds.end(), *kind) != kinds.end()) return std::nullopt;
    kinds.push_back(*kind);
    if (comma == std::string_view::npos) return kinds;
    list.remove_prefix(comma + 1);
  }
}

velDigester::velDigester(const std::vector<DigestKind>& kinds) : m_state(std::make_unique<State>()) {
  m_state->Kinds = kinds;
  for (std::size_t i = 0; i < kinds.size(); ++i) m_state->Contexts.push_back(EVP_MD_CTX_new());
  m_state->Reset();
}

// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
velDigester::~velDigester() = default;
velDigester::velDigester(velDigester&&) noexcept = default;
velDigester& velDigester::operator=(velDigester&&) noexcept = default;

void velDigester::Update(const void* data, std::size_t size) {
  // An empty piece changes no digest, and its data pointer may be null.
  if (size == 0) return;
  for (EVP_MD_CTX* c : m_state->Contexts) EVP_DigestUpdate(c, data, size);
}

std::vector<std::string> velDigester::FinishHex() {
  std::vector<std::string> out;
  // Large enough for any libcrypto digest; size then tells how much was filled, such as 16 bytes
  // for MD5 or 32 for SHA-256.
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (EVP_MD_CTX* c : m_state->Contexts) {
    unsigned int size = 0;
    EVP_DigestFinal_ex(c, digest, &size);
    out.push_back(Hex(digest, size));
  }
  // A finished context takes no more data until it is initialised again.
  m_state->Reset();
  return out;
}

}  // namespace vel
