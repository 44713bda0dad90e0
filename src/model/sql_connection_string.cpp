/*
 * Turns a semicolon-separated connection string into a SqlConnectConfig, and that config into the
 * attribute string of an ODBC driver. Text passes through split_pairs, which yields lower-cased
 * keys with unquoted values; parse_connection_string then finds each key in kKeys and stores its
 * value according to the Setting found there. The first problem ends the parse with a Config
 * error, so a caller gets either a complete config or none. Going the other way,
 * odbc_connection_string chooses between two attribute dialects by looking at the driver's name.
 */
#include "model/sql_connection_string.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace portico::model {

namespace {

// The meaning of a key once its spelling no longer matters; several entries of kKeys can lead to
// the same value.
enum class Setting {
  Server, User, Password, IntegratedSecurity, Database, ApplicationName,
  TrustServerCertificate, TrustServerCertificateCa, Encrypt,
};

struct KeyName {
  const char* key;
  Setting field;
};
// Entries must be in lower case, because split_pairs lower-cases the key and the lookup then
// compares exactly. Inner blanks count: `user id` matches with one blank, not with two.
constexpr KeyName kKeys[] = {
    {"server", Setting::Server},
    {"data source", Setting::Server},
    {"user", Setting::User},
    {"user id", Setting::User},
    {"uid", Setting::User},
    {"username", Setting::User},
    {"password", Setting::Password},
    {"pwd", Setting::Password},
    {"integrated security", Setting::IntegratedSecurity},
    {"integratedsecurity", Setting::IntegratedSecurity},
    {"database", Setting::Database},
    {"initial catalog", Setting::Database},
    {"databasename", Setting::Database},
    {"application name", Setting::ApplicationName},
    {"applicationname", Setting::ApplicationName},
    {"trustservercertificate", Setting::TrustServerCertificate},
    {"trustservercertificateca", Setting::TrustServerCertificateCa},
    {"encrypt", Setting::Encrypt},
};

// Both word lists serve every boolean setting and must be in lower case, as parse_bool lowers the
// value before comparing. Digits such as 1 and 0 are not accepted.
constexpr const char* kTrueWords[] = {"true", "yes", "sspi"};
constexpr const char* kFalseWords[] = {"false", "no"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

SqlError config_error(std::string what) {
  return SqlError{SqlErrorKind::Config, "SQL Server connection string: " + std::move(what)};
}

// An empty value is in neither list and is therefore an error, not false. The message names the
// key and leaves the value out.
SqlResult<bool> parse_bool(const std::string& key, std::string_view value) {
  std::string word = lower(value);
  for (const char* t : kTrueWords)
    if (word == t) return true;
  for (const char* f : kFalseWords)
    if (word == f) return false;
  return config_error(fmt::format("`{}` must be true or false", key));
}

// One "key=value" pair after another; a value may be quoted. Returns the pairs in order.
struct Pair {
  std::string key;
  std::string value;
};

// Each turn of the loop starts at the beginning of a pair and leaves `pos` just after its
// semicolon, or at the end of the text.
SqlResult<std::vector<Pair>> split_pairs(std::string_view text) {
  std::vector<Pair> pairs;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eq = text.find('=', pos);
    std::size_t semi = text.find(';', pos);
    // No `=` comes before the next semicolon, so this segment is not a pair. Blank segments, as in
    // `a=1;;b=2` or after a trailing semicolon, are skipped; anything else is an error numbered by
    // the pairs read so far plus one.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      std::string_view rest = trim(text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
      // The text itself is not shown: it may be a password that lost its key.
      if (!rest.empty()) return config_error(fmt::format("pair {} has no `=`", pairs.size() + 1));
      if (semi == std::string_view::npos) break;
      pos = semi + 1;
      continue;
    }
    Pair pair{lower(trim(text.substr(pos, eq - pos))), {}};
    pos = eq + 1;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    // Only a quote that is the first non-blank character opens a quoted value. Inside it
    // semicolons and blanks are kept as they are.
    if (pos < text.size() && (text[pos] == '\'' || text[pos] == '"')) {
      char quote = text[pos++];
      bool closed = false;
      while (pos < text.size()) {
        if (text[pos] == quote) {
          // Two quotes in a row stand for one and do not end the value: 'it''s' is read as it's.
          // The other kind of quote needs no doubling.
          if (pos + 1 < text.size() && text[pos + 1] == quote) {
            pair.value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        pair.value += text[pos++];
      }
      if (!closed) return config_error(fmt::format("the value of `{}` has no closing quote", pair.key));
      // Only blanks may stand between the closing quote and the next semicolon.
      std::size_t end = text.find(';', pos);
      if (!trim(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)).empty())
        return config_error(fmt::format("text after the quoted value of `{}`", pair.key));
      pos = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      // An unquoted value runs to the next semicolon and may itself contain `=`, since the key was
      // cut at the first one: `pwd=a=b` gives the value `a=b`.
      std::size_t end = text.find(';', pos);
      pair.value = std::string(trim(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
      pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (pair.key.empty()) return config_error("a pair without a key");
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

// Splits a server value in a fixed order: prefix, port, instance, host. For `tcp:db1\main,1500`
// the prefix goes first, the comma then gives port 1500, the backslash gives instance `main`, and
// `db1` is left as the host.
SqlResult<void> parse_server(const std::string& key, std::string value, SqlConnectConfig& config) {
  std::string low = lower(value);
  // The prefix is tested on the lowered copy but erased from the original, so `TCP:` is recognised
  // and the host keeps its case.
  if (low.rfind("tcp:", 0) == 0) value.erase(0, 4);
  std::size_t comma = value.find(',');
  std::string host = value.substr(0, comma);
  if (comma != std::string::npos) {
    std::string_view port_text = trim(std::string_view(value).substr(comma + 1));
    int port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first character that is not a digit, so the end pointer is checked
    // too; otherwise `1433x` would pass as 1433. An empty port text fails through `ec`.
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || port <= 0 || port > 65535)
      return config_error(fmt::format("`{}` has a bad port", key));
    config.port = port;
  }
  std::size_t slash = host.find('\\');
  if (slash != std::string::npos) {
    config.instance = host.substr(slash + 1);
    host.erase(slash);
  }
  config.host = std::string(trim(host));
  if (config.host.empty()) return config_error(fmt::format("`{}` names no host", key));
  return {};
}

// ODBC attribute value in braces; a closing brace inside is doubled.
std::string braced(const std::string& value) {
  // Doubling keeps the value from ending early: `a}b;c` becomes `{a}}b;c}`, and its semicolon
  // stays inside the braces.
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// Decides the dialect from the driver text alone. The default library path contains `tdsodbc`; a
// registered driver name must contain it as well to get the FreeTDS attributes.
bool is_freetds(const std::string& driver) { return lower(driver).find("tdsodbc") != std::string::npos; }

}  // namespace

SqlResult<SqlConnectConfig> parse_connection_string(std::string_view text) {
  auto pairs = split_pairs(text);
  if (!pairs) return pairs.error();
  SqlConnectConfig config;
  bool have_server = false;
  for (const Pair& pair : *pairs) {
    const KeyName* known = nullptr;
    for (const auto& entry : kKeys)
      if (pair.key == entry.key) known = &entry;
    if (!known) return config_error(fmt::format("unknown key `{}`", pair.key));
    switch (known->field) {
      case Setting::Server: {
        auto done = parse_server(pair.key, pair.value, config);
        if (!done) return done.error();
        have_server = true;
        break;
      }
      // Plain settings are simply assigned, so when a key or one of its aliases is repeated the
      // last one wins.
      case Setting::User: config.user = pair.value; break;
      case Setting::Password: config.password = pair.value; break;
      case Setting::Database: config.database = pair.value; break;
      case Setting::ApplicationName: config.application_name = pair.value; break;
      case Setting::TrustServerCertificateCa: config.trust_server_certificate_ca = pair.value; break;
      case Setting::IntegratedSecurity:
      case Setting::TrustServerCertificate:
      case Setting::Encrypt: {
        auto flag = parse_bool(pair.key, pair.value);
        if (!flag) return flag.error();
        // One parse serves three flags; the reference selects which member of the config receives
        // it.
        bool& target = known->field == Setting::Encrypt                  ? config.encrypt
                       : known->field == Setting::TrustServerCertificate ? config.trust_server_certificate
                                                                       : config.integrated_security;
        target = *flag;
        break;
      }
    }
  }
  // parse_server refuses an empty host, so passing this check also means config.host is filled. An
  // empty text yields no pairs and ends here.
  if (!have_server) return config_error("no `server`");
  return config;
}

std::string SqlConnectConfig::redacted() const {
  std::string out = fmt::format("server={},{};database={};user id={};password=***;", host, port, database, user);
  if (integrated_security) out += "integrated security=true;";
  if (!application_name.empty()) out += "application name=" + application_name + ";";
  if (encrypt) out += "encrypt=true;";
  if (trust_server_certificate) out += "trustservercertificate=true;";
  return out;
}

std::string SqlConnectConfig::target() const { return fmt::format("{},{}/{}", host, port, database); }

std::string default_odbc_driver() {
  const char* configured = std::getenv(kSqlOdbcDriverEnv);
  // A variable that is set but empty counts as unset.
  return configured && *configured ? configured : kSqlDefaultOdbcDriver;
}

std::string odbc_connection_string(const SqlConnectConfig& config, const std::string& driver) {
  std::string out = "DRIVER=" + braced(driver) + ";";
  if (is_freetds(driver)) {
    out += "SERVER=" + braced(config.instance.empty() ? config.host : config.host + "\\" + config.instance) + ";";
    // A port is written only without a named instance; with one, the server is addressed as
    // host\instance and config.port is not used.
    if (config.instance.empty()) out += fmt::format("PORT={};", config.port);
    out += fmt::format("TDS_Version={};ClientCharset=UTF-8;", kSqlTdsVersion);
    // With `request` FreeTDS encrypts if the server supports it, while `require` refuses to go on
    // without encryption.
    out += std::string("Encryption=") + (config.encrypt ? "require" : "request") + ";";
  } else {
    // This dialect carries the port inside SERVER: host db1 with port 1433 gives `{db1,1433}`,
    // where the FreeTDS branch writes `{db1}` and a separate PORT.
    std::string server = config.instance.empty() ? fmt::format("{},{}", config.host, config.port)
                                                 : config.host + "\\" + config.instance;
    out += "SERVER=" + braced(server) + ";";
    out += std::string("Encrypt=") + (config.encrypt ? "yes" : "no") + ";";
    if (config.trust_server_certificate) out += "TrustServerCertificate=yes;";
  }
  if (!config.database.empty()) out += "DATABASE=" + braced(config.database) + ";";
  if (!config.application_name.empty()) out += "APP=" + braced(config.application_name) + ";";
  // With integrated security the user and password are left out even if the config holds them.
  if (config.integrated_security) {
    out += "Trusted_Connection=yes;";
  } else {
    out += "UID=" + braced(config.user) + ";PWD=" + braced(config.password) + ";";
  }
  return out;
}

}  // namespace portico::model
