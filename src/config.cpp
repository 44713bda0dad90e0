/*
 * Reads the TOML settings into an AppConfig, driven by one table that gives each key its kind,
 * whether it is required, and its target member. load reads the file and hands the text to parse,
 * which calls fill for each known key and then looks for missing required ones. The first failure
 * ends the parse with an error text, so a caller gets either a complete configuration or none.
 * AES_IV derives its bytes later from the stored configuration.
 */
#include "config.h"

#include <algorithm>
#include <array>
#include <limits>
#include <sstream>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "file_text.h"
#include "value_text.h"

namespace portico {
namespace {

// Text takes a string of any length and Secret16 one of exactly kSecretSettingLength bytes; I32
// takes the full 32-bit range and Positive only 1 and above.
enum class Kind { Text, I32, Positive, Secret16 };
constexpr std::string_view kExpectPositive = "a positive i32";

// kind and member must agree: Text and Secret16 need a string member, I32 and Positive an integer
// one. On a mismatch, std::get in fill throws std::bad_variant_access.
struct FieldSpec {
  std::string_view key;
  Kind kind;
  bool required;
  std::variant<std::string AppConfig::*, std::int32_t AppConfig::*> member;
};

// Declaration order: the order in which missing keys are reported.
const std::array<FieldSpec, 21> kFields = {{
    {"listen", Kind::Text, true, &AppConfig::listen},
    {"userdb_uri", Kind::Text, true, &AppConfig::userdb_uri},
    {"gamedb_uri", Kind::Text, true, &AppConfig::gamedb_uri},
    {"mongodb_uri", Kind::Text, true, &AppConfig::mongodb_uri},
    {"proto_type", Kind::Text, true, &AppConfig::proto_type},
    {"agent_server", Kind::Text, true, &AppConfig::agent_server},
    {"gate_max_player", Kind::I32, true, &AppConfig::gate_max_player},
    {"monitor_server", Kind::Text, true, &AppConfig::monitor_server},
    {"aes_iv", Kind::Secret16, false, &AppConfig::aes_iv},
    {"sign_key", Kind::Secret16, false, &AppConfig::sign_key},
    {"login_token_key", Kind::Secret16, false, &AppConfig::login_token_key},
    {"sql_statement_timeout_secs", Kind::Positive, false, &AppConfig::sql_statement_timeout_secs},
    {"sql_checkout_timeout_secs", Kind::Positive, false, &AppConfig::sql_checkout_timeout_secs},
    {"mongo_timeout_ms", Kind::Positive, false, &AppConfig::mongo_timeout_ms},
    {"sql_max_calls", Kind::Positive, false, &AppConfig::sql_max_calls},
    {"mongo_max_calls", Kind::Positive, false, &AppConfig::mongo_max_calls},
    {"http_read_timeout_secs", Kind::Positive, false, &AppConfig::http_read_timeout_secs},
    {"http_idle_timeout_secs", Kind::Positive, false, &AppConfig::http_idle_timeout_secs},
    {"http_header_limit", Kind::Positive, false, &AppConfig::http_header_limit},
    {"http_max_headers", Kind::Positive, false, &AppConfig::http_max_headers},
    {"http_body_limit", Kind::Positive, false, &AppConfig::http_body_limit},
}};

// Describes the value actually found, for the invalid-type messages. Arrays and tables are named
// only by their sort, without their contents.
std::string found_text(const toml::node& node) {
  namespace vt = value_text;
  switch (node.type()) {
    case toml::node_type::integer: return vt::integer(node.as_integer()->get());
    case toml::node_type::floating_point: return vt::floating(node.as_floating_point()->get());
    case toml::node_type::string: return vt::string(node.as_string()->get());
    case toml::node_type::boolean: return vt::boolean(node.as_boolean()->get());
    case toml::node_type::array: return std::string(vt::kSequence);
    case toml::node_type::table: return std::string(vt::kMap);
    // What remains are dates, times and date-times, which all print under the word "datetime".
    default: {
      std::ostringstream out;
      node.visit([&](auto&& v) { out << v; });
      return "datetime `" + out.str() + "`";
    }
  }
}

std::string for_key(std::string text, std::string_view key) {
  return text + " for key `" + std::string(key) + "`";
}

// Stores one value in its member, or returns the error text and leaves cfg unchanged.
std::optional<std::string> fill(AppConfig& cfg, const FieldSpec& spec, const toml::node& node) {
  namespace vt = value_text;
  switch (spec.kind) {
    case Kind::Text:
    case Kind::Secret16: {
      const auto* s = node.as_string();
      if (!s) return for_key(vt::invalid_type(found_text(node), vt::kExpectString), spec.key);
      // size() counts bytes, not characters: sixteen two-byte characters give 32 and are refused.
      if (spec.kind == Kind::Secret16 && s->get().size() != kSecretSettingLength)
        return for_key("invalid length " + std::to_string(s->get().size()) + ", expected " +
                           std::to_string(kSecretSettingLength) + " bytes",
                       spec.key);
      cfg.*std::get<std::string AppConfig::*>(spec.member) = s->get();
      return std::nullopt;
    }
    case Kind::I32:
    case Kind::Positive: {
      // There is no conversion from other types, so 5.0 or "5" is an invalid type even for an
      // integer setting.
      const auto* i = node.as_integer();
      if (!i) return for_key(vt::invalid_type(found_text(node), vt::kExpectI32), spec.key);
      std::int64_t v = i->get();
      const std::int64_t lowest = spec.kind == Kind::Positive ? 1 : std::numeric_limits<std::int32_t>::min();
      // The range is checked on the 64-bit value, before the narrowing cast: 2147483648 is refused
      // rather than wrapped. A Positive setting refuses 0, while gate_max_player accepts it and
      // negatives too.
      if (v < lowest || v > std::numeric_limits<std::int32_t>::max())
        return for_key(vt::invalid_value(vt::integer(v), spec.kind == Kind::Positive ? kExpectPositive : vt::kExpectI32),
                       spec.key);
      cfg.*std::get<std::int32_t AppConfig::*>(spec.member) = static_cast<std::int32_t>(v);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<AppConfig> AppConfig::parse(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return Error{"TOML parse error at line " + std::to_string(at.line) + ", column " +
                 std::to_string(at.column) + ": " + std::string(e.description())};
  }

  // Keys in file order, so the first bad value in the file is the one reported.
  std::vector<std::pair<std::string_view, const toml::node*>> keys;
  // The table iterates in key order, not file order, hence the sort below. The views and pointers
  // refer into doc, which must outlive this list.
  for (auto&& [k, v] : doc) keys.emplace_back(k.str(), &v);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.second->source().begin;
    const auto& pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });

  AppConfig cfg;
  std::array<bool, kFields.size()> given{};
  for (const auto& [key, node] : keys) {
    auto spec = std::find_if(kFields.begin(), kFields.end(),
                             [&](const FieldSpec& f) { return f.key == key; });
    // Unknown keys are ignored, whatever their value.
    if (spec == kFields.end()) continue;
    if (auto failure = fill(cfg, *spec, *node)) return Error{*failure};
    given[spec - kFields.begin()] = true;
  }
  // Runs after the values, so a bad value is reported ahead of a missing key. An optional key left
  // out keeps its default from AppConfig.
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i].required && !given[i]) return Error{value_text::missing_field(kFields[i].key)};
  return cfg;
}

namespace {
std::shared_ptr<AesIv> init_aes_iv() {
  auto iv = std::make_shared<AesIv>();
  const std::string& text = APP_CONFIG.get().aes_iv;
  // Copies the characters as they stand, without decoding hex: a leading '0' becomes byte 0x30.
  // The copy needs at least 16 bytes of text, which the length check in fill and the 16-character
  // default provide.
  std::copy_n(text.begin(), iv->size(), iv->begin());
  return iv;
}
}  // namespace

const AesIv& AES_IV() {
  static Lazy<AesIv> holder(init_aes_iv);
  return holder.get();
}

Result<AppConfig> AppConfig::load(const std::string& path) {
  auto text = read_text_file(path);
  // The file layer's error text is passed on unchanged, without the path.
  if (!text) return text.error();
  return parse(text.value());
}

}  // namespace portico
