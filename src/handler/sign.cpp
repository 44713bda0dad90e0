/*
 * Computes and compares hexadecimal MD5 signatures. make_sign() passes the configured key to
 * make_sign_with_key(), which hashes data and then key as one stream; the result is meant for one
 * of the two match functions, which go through the full length even after a difference.
 */
#include "handler/sign.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "config.h"

namespace portico::handler {

std::string make_sign_with_key(std::string_view data, std::string_view key) {
  // Fetched once: the library would look the digest up again on every init otherwise.
  static const std::unique_ptr<EVP_MD, void (*)(EVP_MD*)> md5(EVP_MD_fetch(nullptr, "MD5", nullptr), EVP_MD_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // A failed fetch leaves md5 null, and EVP_md5() takes its place.
  EVP_DigestInit_ex(ctx, md5 ? md5.get() : EVP_md5(), nullptr);
  EVP_DigestUpdate(ctx, data.data(), data.size());
  EVP_DigestUpdate(ctx, key.data(), key.size());
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: 0xAF becomes "af", so 16 digest bytes give 32 digits.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

std::string make_sign(std::string_view data) {
  return make_sign_with_key(data, APP_CONFIG.get().sign_key);
}

bool sign_matches(std::string_view expected, std::string_view received) {
  // CRYPTO_memcmp reads this many bytes from both sides, so the lengths must agree first.
  if (expected.size() != received.size()) return false;
  return CRYPTO_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

bool sign_matches_ignoring_case(std::string_view expected, std::string_view received) {
  if (expected.size() != received.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Folds A-Z to a-z without a branch on the byte: 0x20 is or-ed in only for letters.
    auto fold = [](unsigned char c) -> unsigned char {
      // 'A' gives 0, which is below 26, so 0x20 turns it into 'a'; '@' wraps to 255 and stays
      // unchanged.
      unsigned char upper = static_cast<unsigned char>(((c - 'A') & 0xFF) < 26u);
      return static_cast<unsigned char>(c | (upper << 5));
    };
    differ |= static_cast<unsigned char>(fold(static_cast<unsigned char>(expected[i])) ^
                                         fold(static_cast<unsigned char>(received[i])));
  }
  return differ == 0;
}

}  // namespace portico::handler
