// The service configuration "./app.toml": AppConfig and its strict loader, held in the
// set-once cell APP_CONFIG by start-up and read without locks by any thread afterwards;
// beside it the configuration script CONFIG_JS.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "process_value.h"
#include "result.h"

namespace portico {

inline constexpr const char* kAppConfigPath = "./app.toml";
inline constexpr std::size_t kSecretSettingLength = 16;
// Defaults of the client-shared secrets; deployments set their own in app.toml.
inline constexpr std::string_view kDefaultAesIv = "0102030405060708";
inline constexpr std::string_view kDefaultSignKey = "portico-sign-key";
inline constexpr std::string_view kDefaultLoginTokenKey = "portico-tokenkey";

struct AppConfig {
  std::string listen;
  std::string userdb_uri;
  std::string gamedb_uri;
  std::string mongodb_uri;
  std::string proto_type;
  std::string agent_server;
  std::int32_t gate_max_player = 0;
  std::string monitor_server;
  // Optional settings (16 bytes each): the login token IV, the request signing key and
  // the login token key.
  std::string aes_iv{kDefaultAesIv};
  std::string sign_key{kDefaultSignKey};
  std::string login_token_key{kDefaultLoginTokenKey};
  // Database limits (optional, each above 0): a SQL statement's time, a SQL connection's
  // check-out in all (waiting, check and login), a MongoDB operation's socket, connect and
  // server-selection time, and how many blocking calls each database may run at once.
  std::int32_t sql_statement_timeout_secs = 10;
  std::int32_t sql_checkout_timeout_secs = 10;
  std::int32_t mongo_timeout_ms = 10000;
  std::int32_t sql_max_calls = 24;
  std::int32_t mongo_max_calls = 24;
  // Optional limits of the HTTP edge, each above 0: the read deadline of a request and
  // the idle deadline between requests (seconds), the bytes of a request's headers, the
  // number of its header fields and the bytes of its body.
  std::int32_t http_read_timeout_secs = 60;
  std::int32_t http_idle_timeout_secs = 30;
  std::int32_t http_header_limit = 8 * 1024;
  std::int32_t http_max_headers = 100;
  std::int32_t http_body_limit = 1024 * 1024;

  // Reads `path` whole (blocking) and parses it; the error text is the file layer's,
  // the TOML reader's (with line and column), "missing field `<key>`" for the first
  // missing key in declaration order, or an invalid-type / invalid-value text naming the key.
  static Result<AppConfig> load(const std::string& path = kAppConfigPath);
  static Result<AppConfig> parse(std::string_view text);
};

inline OnceCell<AppConfig> APP_CONFIG;

// The configuration script served at /download/config.js: the text of "./config.js", set
// once by start-up.
inline constexpr const char* kConfigJsPath = "./config.js";
inline OnceCell<std::string> CONFIG_JS;

// AES_IV: the 16-byte IV of the login token cipher, built on first access (init_aes_iv) from
// APP_CONFIG's aes_iv. Requires APP_CONFIG to be set.
using AesIv = std::array<unsigned char, kSecretSettingLength>;
const AesIv& AES_IV();

}  // namespace portico
