/*
 * Streams bytes through one OpenSSL digest context, owned by the object and set up again after
 * each hex result.
 */
#include "capture/Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace vel {

struct tqSha256::Context {
  Context() : Digest(EVP_MD_CTX_new()) {
    if (!Digest || EVP_DigestInit_ex(Digest, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  }
  ~Context() { EVP_MD_CTX_free(Digest); }
  EVP_MD_CTX* Digest;
};

tqSha256::tqSha256() : m_context(std::make_unique<Context>()) {}
// Defaulted here because unique_ptr needs the complete Context to delete it; a moved-from object
// has none, so Add must not follow.
tqSha256::~tqSha256() = default;
tqSha256::tqSha256(tqSha256&&) noexcept = default;
tqSha256& tqSha256::operator=(tqSha256&&) noexcept = default;

void tqSha256::Add(const void* data, std::size_t size) { EVP_DigestUpdate(m_context->Digest, data, size); }

std::string tqSha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(m_context->Digest, digest, &length);
  // A finalised context takes no more data until initialised again.
  EVP_DigestInit_ex(m_context->Digest, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: 0xA7 gives "a7".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace vel
