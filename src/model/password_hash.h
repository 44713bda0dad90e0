// Stored form of an account's password: a salted PBKDF2-HMAC-SHA256 hash in the
// self-describing text "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
// Pure apart from the random salt; any thread.
#pragma once

#include <string>
#include <string_view>

namespace portico::model {

inline constexpr int kPasswordIterations = 100000;
inline constexpr std::size_t kPasswordSaltBytes = 16;
inline constexpr std::size_t kPasswordHashBytes = 32;

// A fresh hash of `password` with a random salt; empty when the system's random source fails.
std::string hash_password(std::string_view password);

// True when `password` matches `stored` (a text made by hash_password); compared in
// constant time. A stored text of another form never matches.
bool verify_password(std::string_view password, std::string_view stored);

}  // namespace portico::model
