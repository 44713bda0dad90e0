#include "road_service.h"

#include <openssl/evp.h>

#include <iostream>
#include <stdexcept>

#include "handler/sign.h"

namespace roadtest {

RoadService::RoadService(const std::string& agent_server, const std::string& listen_host,
                         const std::string& settings) {
  dir_ = std::make_unique<webtest::ServiceDir>(0, mongo_.uri());
  const bool v6 = listen_host.find(':') != std::string::npos;
  std::string toml = "listen = \"" + (v6 ? "[" + listen_host + "]" : listen_host) + ":0\"\n" +
                     "userdb_uri = '''" + sql_.connection_string("userdb") + "'''\n" +
                     "gamedb_uri = '''" + sql_.connection_string("gamedb") + "'''\n" +
                     "mongodb_uri = \"" + mongo_.uri() + "\"\n" +
                     "proto_type = \"tcp\"\n"
                     "agent_server = \"" + agent_server + "\"\n" +
                     "gate_max_player = 300\n"
                     "monitor_server = \"" + monitor_.base_url() + "\"\n" +
                     "sign_key = \"" + kSignKey + "\"\n" +
                     "login_token_key = \"" + kTokenKey + "\"\n" +
                     "aes_iv = \"" + kAesIv + "\"\n" + settings;
  // Must be written before the start. `settings` stands last, so a table header in it cannot take
  // in the keys above it.
  dir_->write("app.toml", toml);
  ::setenv("TZ", "UTC", 1);
  webtest::start_portico(portico_, *dir_);
  port_ = webtest::listening_port(portico_);
  // A throw here skips the destructor of RoadService, but the members already built are still
  // destroyed.
  if (!port_)
    throw std::runtime_error("portico did not start: " + webtest::read_file(portico_.stdout_path));
  direct_ = std::make_unique<webtest::Direct>(mongo_.uri());
}

RoadService::~RoadService() {
  // A service that ended before its suite shows why.
  if (!portico_.process.running())
    std::cerr << "portico ended early; its output:\n" << webtest::read_file(portico_.stdout_path) << "\n";
  portico_.process.stop();
}

webtest::HttpReply RoadService::post_form(const std::string& target, const std::string& body,
                                          const std::string& content_type) {
  std::map<std::string, std::string> headers;
  // An empty content type sends the body with no such header at all.
  if (!content_type.empty()) headers["Content-Type"] = content_type;
  return webtest::http_request(port_, "POST", target, headers, body);
}

webtest::HttpReply RoadService::request(const std::string& method, const std::string& target) {
  return webtest::http_request(port_, method, target);
}

std::string RoadService::post_form_v6(const std::string& target, const std::string& body) {
  return webtest::http_request(port_, "POST", target, {{"Content-Type", "application/x-www-form-urlencoded"}}, body, "::1")
      .body;
}

std::string sign(const std::string& data) { return portico::handler::make_sign_with_key(data, kSignKey); }

namespace {
// A text search, not a JSON parser: the first `"key":` at any depth counts, with no space before
// the colon. For "res" the value starts 3 + 3 = 6 characters on, past two quotes and the colon.
std::string member(const std::string& body, const std::string& key) {
  auto at = body.find("\"" + key + "\":");
  if (at == std::string::npos) return "<none>";
  at += key.size() + 3;
  if (body[at] != '"') {
    // With neither character found, the rest of the body is taken.
    auto end = body.find_first_of(",}", at);
    return body.substr(at, end - at);
  }
  std::string out;
  for (std::size_t i = at + 1; i < body.size() && body[i] != '"'; ++i) {
    if (body[i] == '\\') ++i;
    out.push_back(body[i]);
  }
  return out;
}
}  // namespace

std::string coded(const std::string& body) {
  return member(body, "res") + "|" + member(body, "data") + "|" + member(body, "msg");
}

std::string unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "<bad base64>";
  std::size_t pad = 0;
  // EVP_DecodeBlock counts padding as zero bytes, so "YQ==" gives 3; less the two "=" that leaves
  // 1, the "a".
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would be invalid for isalnum and as an index into `hex`. A
  // "+" is 0x2B and becomes "%2B".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out.push_back(static_cast<char>(c));
    else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace roadtest

namespace roadtest {

void insert_account(webtest::Direct& direct, const std::string& acc, const std::string& acc_real) {
  portico::model::BsonDoc doc;
  BSON_APPEND_UTF8(doc.get(), "acc", acc.c_str());
  BSON_APPEND_UTF8(doc.get(), "acc_real", acc_real.c_str());
  BSON_APPEND_UTF8(doc.get(), "pwd", "hash");
  BSON_APPEND_INT64(doc.get(), "randkey", 1);
  BSON_APPEND_INT64(doc.get(), "lasttime", 1);
  BSON_APPEND_DATE_TIME(doc.get(), "regedittime", 1);
  BSON_APPEND_UTF8(doc.get(), "regeditip", "1.1.1.1");
  BSON_APPEND_BOOL(doc.get(), "updatepwd", false);
  BSON_APPEND_UTF8(doc.get(), "lastip", "1.1.1.1");
  BSON_APPEND_UTF8(doc.get(), "deviceId", "d");
  BSON_APPEND_DATE_TIME(doc.get(), "lastLoginTime", 1);
  direct.insert("AccountDB5", "AccountTable", *doc);
}

void insert_order(webtest::Direct& direct, const OrderDoc& o) {
  portico::model::BsonDoc doc;
  bson_append_int64(doc.get(), "PlayerId", -1, o.PlayerId);
  BSON_APPEND_UTF8(doc.get(), "OrderID", o.OrderID.c_str());
  BSON_APPEND_UTF8(doc.get(), "Account", o.Account.c_str());
  BSON_APPEND_INT32(doc.get(), "PayCode", o.PayCode);
  BSON_APPEND_INT32(doc.get(), "RMB", o.RMB);
  BSON_APPEND_UTF8(doc.get(), "PayType", o.PayType.c_str());
  BSON_APPEND_UTF8(doc.get(), "channel_number", o.channel_number.c_str());
  BSON_APPEND_INT32(doc.get(), "status", o.status);
  BSON_APPEND_BOOL(doc.get(), "exReward", o.exReward);
  BSON_APPEND_INT32(doc.get(), "roomId", o.roomId);
  BSON_APPEND_INT32(doc.get(), "loginDays", o.loginDays);
  // Tests whether a value is set, not what it is: a Process of false is written as false.
  if (o.Process) BSON_APPEND_BOOL(doc.get(), "Process", *o.Process);
  direct.insert("PaymentDB5", "player_pay", *doc);
}

std::string order_state(webtest::Direct& direct, const std::string& order_id) {
  for (auto& doc : direct.all("PaymentDB5", "player_pay")) {
    bson_iter_t it;
    // Other orders are passed over; the first with this id gives the answer.
    if (!bson_iter_init_find(&it, doc.get(), "OrderID") || order_id != bson_iter_utf8(&it, nullptr)) continue;
    std::string out;
    for (const char* key : {"status", "exReward", "Process"}) {
      if (!out.empty()) out += "/";
      // An order at status 1, exReward false and without Process gives "1/false/-". Numbers are
      // read as 64-bit, so the stored integer width does not matter.
      if (!bson_iter_init_find(&it, doc.get(), key)) out += "-";
      else if (BSON_ITER_HOLDS_BOOL(&it)) out += bson_iter_bool(&it) ? "true" : "false";
      else out += std::to_string(bson_iter_as_int64(&it));
    }
    return out;
  }
  return "<none>";
}

}  // namespace roadtest
