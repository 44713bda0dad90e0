/*
 * Builds the route table and gives handlers their ways to reply. A pay handler is wrapped in
 * pay_frame, which turns a returned AppError into a coded reply; a plain handler is stored as it
 * is. The reply helpers all end in write_reply, which fills the response of the current request:
 * reply_text hands it plain JSON, the JSON helpers encode theirs with base64_encode first. Routes
 * can be added only while build_router runs, since callers get a pointer to a const Router.
 */
#include "handler/mod.h"

#include <openssl/evp.h>

#include "config.h"
#include "handler/handler_texts.h"
#include "json_text.h"
#include "logging.h"

namespace portico::handler {
namespace {


// Refuses control characters other than tab, and DEL, so that a CR or LF in a value cannot start a
// header line of its own. The loop reads unsigned char because a signed byte of 0x80 or above
// would be negative and fail the 0x20 test.
bool valid_header_value(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

void set_header(Response& res, std::string_view name, std::string_view value) {
  // A value that fails the check is dropped silently: the reply still goes out, without that
  // header.
  if (valid_header_value(value)) res.set(name, value);
}

}  // namespace

std::string client_text(const Error& error, std::string_view target, std::string_view context) {
  if (!error.internal()) return error.text;
  LOG_ERROR(target, "{}: {}", context, error.text);
  return kServiceFailure;
}

std::string AppError::text() const {
  switch (kind_) {
    case Kind::Io: return "IO error: " + detail_;
    case Kind::General: return "General error: " + detail_;
    case Kind::Web: return "Web error: " + detail_;
    case Kind::Parse: return "Parse error: " + detail_;
    case Kind::HttpClient: return "HTTP client error: " + detail_;
  }
  // Reached only if kind_ holds a value outside the enumerators; the switch has no default, so a
  // compiler can warn about a new Kind that lacks a case.
  return detail_;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends: 5 bytes need 4 * ((5 + 2) / 3) + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this cuts it off; 5 bytes end as 8 characters.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool write_reply(Exchange& ex, std::string_view body, std::string_view content_type) {
  auto& res = ex.response;
  res.result(http::status::ok);
  ex.status_set = true;
  set_header(res, "Cache-Control", "private");
  set_header(res, "content-type", content_type);
  set_header(res, "Access-Control-Allow-Headers", "x-requested-with,content-type");
  set_header(res, "Access-Control-Allow-Origin", "*");
  res.body().assign(body.data(), body.size());
  return true;
}

bool reply_text(Exchange& ex, std::string_view code, bool success, std::string_view message) {
  // json_quote supplies the surrounding quotes, so the literals here must not add them. Code "0",
  // success and message "OK" give {"res":true,"data":"0","msg":"OK"}.
  std::string json = std::string("{\"res\":") + (success ? "true" : "false") +
                     ",\"data\":" + json_quote(code) + ",\"msg\":" + json_quote(message) + "}";
  return write_reply(ex, json, kContentTypeText);
}

bool write_json_base64(Exchange& ex, std::string_view json) {
  LOG_DEBUG(kHandlerTarget, "return_json_base64 json:{}", json);
  std::string encoded = base64_encode(json);
  LOG_DEBUG(kHandlerTarget, "return_base64Data:{}", encoded);
  return write_reply(ex, encoded, kContentTypeText);
}

bool reply_json_base64(Exchange& ex, std::string_view text) {
  return write_json_base64(ex, "{\"result\":false,\"error\":" + json_quote(text) + "}");
}

Handler pay_frame(PayHandler handler) {
  // The coroutine reaches the handler through the closure and not through a copy in its own frame,
  // so the stored Handler must outlive each request that runs through it.
  return [handler = std::move(handler)](Exchange& ex) -> boost::asio::awaitable<void> {
    std::optional<AppError> failure = co_await handler(ex);
    // An empty result means that the handler has already written its own reply, which must not be
    // overwritten here.
    if (failure) (void)reply_text(ex, "error", false, failure->text());
  };
}

std::shared_ptr<const Router> build_router(const ExternalHandlers& external) {
  auto router = std::make_shared<Router>();
  using V = http::verb;
  auto pay = [&](const std::string& path, V method, const PayHandler& h) {
    // The test must come before the wrapping: the lambda from pay_frame is callable even around an
    // unset handler.
    if (h) router->add(path, method, pay_frame(h));
  };
  auto plain = [&](const std::string& path, V method, const Handler& h) {
    if (h) router->add(path, method, h);
  };
  pay("/PaymentOnce.aspx", V::post, external.payorder_check);
  pay("/PaymentOnce.aspx", V::get, external.payorder_check);
  pay("/PostItem.aspx", V::post, external.post_item);
  pay("/PostItem.aspx", V::get, external.post_item);
  plain("/newAcc/newDefaultLogin.aspx", V::post, handler_new_login);
  plain("/newAcc/newOpVersionCtrl.aspx", V::get, handler_channel_ctrl);
  plain("/newAcc/newRegeditAcc.aspx", V::post, handler_new_register_Acc);
  plain("/newAcc/newAutoRegedit.aspx", V::post, handler_auto_register);
  plain("/newAcc/checkGameLogin.aspx", V::post, external.check_login);
  plain("/Platform/VyrLogin.ashx", V::post, handler_vyr_login);
  plain("/Platform/Pell2Login.ashx", V::post, handler_pell2_login);
  // The script is read before the routes are built: its replies are made once, here.
  if (CONFIG_JS.has_value()) router->add_constant("/download/config.js", V::get, handler_config_js);
  else plain("/download/config.js", V::get, handler_config_js);
  pay("/PayOrder/PayItem.aspx", V::post, external.payorder);
  pay("/PayOrder/PostItem.aspx", V::post, external.post_item);
  pay("/PayOrder/PayVerify.aspx", V::post, external.payorder_verify);
  pay("/PayOrder/PaymentOnce.aspx", V::post, external.payorder_check);
  pay("/PayOrder/PaymentOnce.aspx", V::get, external.payorder_check);
  plain("/ServerList3.aspx", V::post, handler_server_list);
  plain("/SwitchLogin.aspx", V::post, handler_switch_login);
  return router;
}

}  // namespace portico::handler
