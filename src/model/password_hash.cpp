/*
 * Turns a password into a self-describing salted hash and checks a password against such a text.
 * Hashing draws a new salt, derives the key and joins scheme, iteration count, salt and hash with
 * "$". Verification splits the text again and repeats the derivation with the stored count and
 * salt, so hashes made with another iteration count still verify after the constant changes.
 */
#include "model/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace portico::model {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string b64(const unsigned char* data, std::size_t n) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes: 16 salt bytes need 24 + 1, and the resize below drops the NUL.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

bool unb64(std::string_view text, std::vector<unsigned char>& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3, 0);
  int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
  if (len < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: a 16-byte salt is 24
  // characters ending in "==", decoded as 18 bytes, less 2.
  std::size_t pad = (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
  out.resize(static_cast<std::size_t>(len) - pad);
  return true;
}

bool derive(std::string_view password, const unsigned char* salt, std::size_t salt_len,
            int iterations, unsigned char* out, std::size_t out_len) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                           static_cast<int>(salt_len), iterations, EVP_sha256(),
                           static_cast<int>(out_len), out) == 1;
}

}  // namespace

std::string hash_password(std::string_view password) {
  unsigned char salt[kPasswordSaltBytes];
  unsigned char hash[kPasswordHashBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) return {};
  if (!derive(password, salt, sizeof salt, kPasswordIterations, hash, sizeof hash)) return {};
  return std::string(kScheme) + "$" + std::to_string(kPasswordIterations) + "$" +
         b64(salt, sizeof salt) + "$" + b64(hash, sizeof hash);
}

bool verify_password(std::string_view password, std::string_view stored) {
  auto next = [&](std::string_view& rest) {
    auto d = rest.find('$');
    std::string_view part = rest.substr(0, d);
    rest = d == std::string_view::npos ? std::string_view{} : rest.substr(d + 1);
    return part;
  };
  std::string_view rest = stored;
  if (next(rest) != kScheme) return false;
  std::string_view iter_text = next(rest);
  std::string_view salt_text = next(rest);
  std::string_view hash_text = rest;
  int iterations = 0;
  for (char c : iter_text) {
    // Testing the value before it grows keeps the int from overflowing: at most 10,000,000 passes,
    // and one more digit gives at most 100,000,009.
    if (c < '0' || c > '9' || iterations > 10'000'000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  std::vector<unsigned char> salt, expected;
  // An empty hash must be refused, since comparing zero bytes would accept every password.
  if (iterations <= 0 || !unb64(salt_text, salt) || !unb64(hash_text, expected) ||
      expected.empty())
    return false;
  std::vector<unsigned char> actual(expected.size());
  if (!derive(password, salt.data(), salt.size(), iterations, actual.data(), actual.size()))
    return false;
  return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

}  // namespace portico::model
