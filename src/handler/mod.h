// The HTTP handlers' spine: the route table (build_router), the reply helpers every handler
// answers with, and the service error type AppError of the pay handlers. The table is built
// once at start-up; the helpers touch only their own request's response (any worker thread).
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "handler/router.h"
#include "result.h"

namespace portico::handler {

inline constexpr const char* kContentTypeText = "text/html; charset=utf-8";
inline constexpr const char* kContentTypeJson = "application/json; charset=utf-8";
inline constexpr const char* kContentTypeScript = "application/javascript";

// The message a client gets for a failure whose detail is internal (a database or its
// client failed or did not answer in time), in place of that detail.
inline constexpr const char* kServiceFailure = "服务繁忙，请稍后再试！";

// The message of a failure for the client: its own text, or kServiceFailure for an internal
// one, whose text then goes to the error log under `target` after `context`.
std::string client_text(const Error& error, std::string_view target, std::string_view context);

// The service error of the pay handlers: one facility's failure with a fixed prefix.
class AppError {
 public:
  enum class Kind { Io, General, Web, Parse, HttpClient };
  AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  static AppError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static AppError general(std::string d) { return {Kind::General, std::move(d)}; }
  static AppError web(std::string d) { return {Kind::Web, std::move(d)}; }
  // A request whose parameters do not read into the handler's record.
  static AppError parse_deserialize() { return {Kind::Parse, "Deserialize error."}; }
  static AppError http_client(std::string d) { return {Kind::HttpClient, std::move(d)}; }

  Kind kind() const { return kind_; }
  // "IO error: ...", "General error: ...", "Web error: ...", "Parse error: ...",
  // "HTTP client error: ...".
  std::string text() const;

 private:
  Kind kind_;
  std::string detail_;
};

// A pay handler: completes with nothing on success or with the AppError that the frame
// answers as the coded reply "error".
using PayHandler = std::function<boost::asio::awaitable<std::optional<AppError>>(Exchange&)>;

// Sets status 200, the four reply headers and the body. False when the body was refused.
bool write_reply(Exchange& ex, std::string_view body, std::string_view content_type);
// The coded reply {"res":..,"data":..,"msg":..} as "text/html; charset=utf-8".
bool reply_text(Exchange& ex, std::string_view code, bool success, std::string_view message);
// `json` (a compact JSON text) as its standard Base64, logged at debug level.
bool write_json_base64(Exchange& ex, std::string_view json);
// {"result":false,"error":text} through write_json_base64.
bool reply_json_base64(Exchange& ex, std::string_view text);

// Standard Base64 with padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// The frame of a pay handler: runs it and answers its AppError with reply_text("error").
Handler pay_frame(PayHandler handler);

// Handlers that other rooms provide; a route whose handler is unset is left out.
struct ExternalHandlers {
  PayHandler payorder_check;
  PayHandler post_item;
  PayHandler payorder;
  PayHandler payorder_verify;
  Handler check_login;
};

// The service's route table with its sixteen routes.
std::shared_ptr<const Router> build_router(const ExternalHandlers& external = {});

// Handlers of this room.
boost::asio::awaitable<void> handler_server_list(Exchange& ex);
boost::asio::awaitable<void> handler_config_js(Exchange& ex);
boost::asio::awaitable<void> handler_channel_ctrl(Exchange& ex);
// Reserved paths: routed, answer nothing (status 200, empty body).
boost::asio::awaitable<void> handler_switch_login(Exchange& ex);
boost::asio::awaitable<void> handler_new_login(Exchange& ex);
boost::asio::awaitable<void> handler_new_register_Acc(Exchange& ex);
boost::asio::awaitable<void> handler_auto_register(Exchange& ex);
boost::asio::awaitable<void> handler_vyr_login(Exchange& ex);
boost::asio::awaitable<void> handler_pell2_login(Exchange& ex);

}  // namespace portico::handler
