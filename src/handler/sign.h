// The request signature of the login and pay-order endpoints: MD5 of the data followed by
// the 16-character signing key (APP_CONFIG's sign_key), as 32 lowercase hex digits. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace portico::handler {

// Signature of `data` under the configured key; requires APP_CONFIG to be set.
std::string make_sign(std::string_view data);
// Signature of `data` under `key`.
std::string make_sign_with_key(std::string_view data, std::string_view key);
// True when `received` equals `expected`; the time taken does not depend on where they differ.
bool sign_matches(std::string_view expected, std::string_view received);
// The same with ASCII letter case ignored, also in time independent of where they differ.
bool sign_matches_ignoring_case(std::string_view expected, std::string_view received);

}  // namespace portico::handler
