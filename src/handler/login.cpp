/*
 * Turns a login form post into a JSON reply with an encrypted token. The body is decoded by its
 * content type into name and value pairs, these fill a LoginForm, the form's signature is checked,
 * and only then is the account looked up and a token made from its record. Each failed step writes
 * a text reply with its own code ("-1" for the form, "-2" for the signature, "-3" for the account)
 * and ends the handler.
 */
#include "handler/login.h"

#include <openssl/evp.h>

#include <memory>
#include <strings.h>

#include "config.h"
#include "handler/mod.h"
#include "handler/params.h"
#include "handler/sign.h"
#include "json_text.h"
#include "logging.h"
#include "model/account_register.h"
#include "model/login_verify.h"

namespace portico::handler {
namespace {

constexpr const char* kLoginTarget = "portico::handler::handler_login";
constexpr const char* kBadForm = "参数非法";
constexpr const char* kBadParams = "参数错误，无法处理！";

// The fields of the login form, in their declaration order.
struct LoginForm {
  std::string acc, pwd, loginWay, deviceId, time, channel, sign, op;
  static std::span<const model::Field<LoginForm>> fields() {
    using F = model::Field<LoginForm>;
    // Static because the returned span only points at the list.
    static const F list[] = {F{"acc", &LoginForm::acc},           F{"pwd", &LoginForm::pwd, true},
                             F{"loginWay", &LoginForm::loginWay}, F{"deviceId", &LoginForm::deviceId},
                             F{"time", &LoginForm::time},         F{"channel", &LoginForm::channel},
                             F{"sign", &LoginForm::sign, true},   F{"op", &LoginForm::op}};
    return list;
  }
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The size test comes first: the views need not be terminated, and a.size() must be a valid length
// for both.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value of parameter `name` of a header value such as `form-data; name="x"`.
std::optional<std::string> header_param(std::string_view value, std::string_view name) {
  // Starts at the first ';', so the leading value, such as form-data, is never taken for a
  // parameter.
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = value.substr(pos + 1);
    std::size_t next = rest.find(';');
    std::string_view param = trim(rest.substr(0, next));
    std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && iequals(trim(param.substr(0, eq)), name)) {
      std::string_view v = trim(param.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    // next counts from rest, which begins at pos + 1. In "a; b=1; c=2" pos is 1 and next is 4, so
    // the search goes on from the ';' at 6.
    pos = next == std::string_view::npos ? std::string_view::npos : pos + 1 + next;
  }
  return std::nullopt;
}

// Text parts of a multipart/form-data body (parts with a filename are file parts).
std::optional<std::vector<std::pair<std::string, std::string>>> read_multipart(std::string_view body,
                                                                               const std::string& boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  while (true) {
    // At the top of each round pos is at a delimiter. What follows it decides: "--" ends the form,
    // a line break opens a part, anything else refuses the body.
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") return fields;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    std::size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return std::nullopt;
    std::string_view head = body.substr(pos, head_end - pos);
    // The line break before a delimiter belongs to the delimiter, so it is searched for with it
    // and stays out of the content. With head_end 40 and next 47 the content is the 3 bytes from
    // 44.
    std::size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string_view::npos) return std::nullopt;
    std::string_view content = body.substr(head_end + 4, next - head_end - 4);
    std::optional<std::string> name;
    bool file = false;
    std::size_t line_start = 0;
    while (line_start <= head.size()) {
      std::size_t line_end = head.find("\r\n", line_start);
      std::string_view line = head.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                                         : line_end - line_start);
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos && iequals(trim(line.substr(0, colon)), "content-disposition")) {
        name = header_param(line.substr(colon + 1), "name");
        file = header_param(line.substr(colon + 1), "filename").has_value();
      }
      if (line_end == std::string_view::npos) break;
      line_start = line_end + 2;
    }
    // One part without a name refuses the whole form, while a named file part is just left out.
    if (!name) return std::nullopt;
    if (!file) fields.emplace_back(*name, std::string(content));
    // Steps over the line break onto the delimiter, where the next round expects pos.
    pos = next + 2;
  }
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> read_form(std::string_view content_type,
                                                                          std::string_view body) {
  std::string_view essence = trim(content_type.substr(0, content_type.find(';')));
  std::size_t slash = essence.find('/');
  // Both halves must be present: "/form-data" and "multipart/" are refused.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return std::nullopt;
  std::string_view type = essence.substr(0, slash), subtype = essence.substr(slash + 1);
  if (iequals(subtype, "x-www-form-urlencoded")) return parse_urlencoded(body);
  // Without a boundary parameter read_multipart gets an empty one and refuses the body.
  if (iequals(type, "multipart") && iequals(subtype, "form-data"))
    return read_multipart(body, header_param(content_type, "boundary").value_or(""));
  return std::nullopt;
}

// The token is the base64 of "randkey:lasttime" encrypted with AES-128-CBC. An empty string means
// that the cipher or its context was unavailable, the key or IV was not 16 bytes, or encryption
// failed.
std::string make_login_token(const model::AccountTable& account, std::string_view key, std::string_view iv) {
  // Fetched once: the library would look the cipher up again on every init otherwise.
  static const std::unique_ptr<EVP_CIPHER, void (*)(EVP_CIPHER*)> aes_128_cbc(
      EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr), EVP_CIPHER_free);
  std::string plain = std::to_string(account.randkey) + ":" + std::to_string(account.lasttime);
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!aes_128_cbc || !ctx || key.size() != 16 || iv.size() != 16) return "";
  // Padding adds 1 to 16 bytes, so one extra block is enough: "123:45678" is 9 bytes, gets a
  // 25-byte buffer and is cut to the 16 written.
  std::string cipher(plain.size() + 16, '\0');
  int written = 0, tail = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  if (EVP_EncryptInit_ex(ctx.get(), aes_128_cbc.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1)
    return "";
  cipher.resize(static_cast<std::size_t>(written + tail));
  return base64_encode(cipher);
}

boost::asio::awaitable<void> handler_check_login(Exchange& ex) {
  auto content_type = ex.request.find(http::field::content_type);
  std::optional<std::vector<std::pair<std::string, std::string>>> form;
  // Without a Content-Type header form stays empty and is refused like an unreadable one.
  if (content_type != ex.request.end()) form = read_form(content_type->value(), ex.request.body());
  std::optional<LoginForm> f;
  if (form) f = read_params<LoginForm>(*form);
  if (!f) {
    reply_text(ex, "-1", false, kBadForm);
    co_return;
  }
  // References into f, which lives in the coroutine frame and so outlasts the co_await below.
  const std::string &acc = f->acc, &pwd = f->pwd, &device = f->deviceId;

  // The fields are joined in this order with no separator; the sender must build the same text for
  // the signatures to match.
  std::string expected = make_sign(acc + pwd + f->time + f->loginWay + device);
  if (!sign_matches(expected, f->sign)) {
    // The expected signature would let the reader sign this request: name the account only.
    LOG_ERROR(kLoginTarget, "sign error! signature did not match for account:{}", acc);
    reply_text(ex, "-2", false, kBadParams);
    co_return;
  }

  auto outcome = co_await model::login_account(acc, pwd, device, ex.peer_ip, f->channel);
  if (!outcome.verified) {
    reply_text(ex, "-3", false, client_text(outcome.verified.error(), kLoginTarget, "login check of " + acc));
    co_return;
  }
  // Dereferenced only now that verified has been tested and the failure path has returned.
  Result<model::AccountTable>& account = *outcome.account;
  if (!account) {
    reply_text(ex, "-3", false, client_text(account.error(), kLoginTarget, "account record of " + acc));
    co_return;
  }
  const AppConfig& config = APP_CONFIG.get();
  const auto& iv = AES_IV();
  std::string token = make_login_token(account.value(), config.login_token_key,
                                       std::string_view(reinterpret_cast<const char*>(iv.data()), iv.size()));
  std::string body = "{\"code\":0,\"token\":" + json_quote(token) + ",\"accReal\":" +
                     json_quote(account.value().acc_real) + "}";
  write_reply(ex, body, kContentTypeJson);
}

}  // namespace portico::handler
