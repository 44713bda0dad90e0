// The route table of the HTTP side: exact paths with their methods and handlers, and the
// two layers every routed request passes (compression, then cross-origin). Built once at
// start-up and read-only afterwards, so any number of request tasks share it without locks.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portico::handler {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr const char* kUnknownPeer = "unknow";

// One HTTP exchange as a handler sees it. The response starts without a status; a handler
// that writes nothing leaves it so and the frame answers 200 with an empty body.
struct Exchange {
  const Request& request;
  Response& response;
  std::string peer_ip;  // address text without port, or "unknow"
  bool status_set = false;
};

using Handler = std::function<boost::asio::awaitable<void>(Exchange&)>;

struct Route {
  std::string path;
  http::verb method;
  Handler handler;
};

// A reply made once at start-up, as it goes on the wire: the serialized header and the body.
struct ConstantReply {
  std::string_view header;
  std::string_view body;
  bool keep_alive;
};

class Router {
 public:
  void add(std::string path, http::verb method, Handler handler);
  // Adds the route and makes, through serve(), its reply to every request the writer may
  // meet with it: HTTP/1.0 and 1.1, kept alive or not, each accepted encoding. `handler`
  // must answer all requests of the route alike. Throws what the handler threw; the route
  // is then added without the replies. Call before the router is shared.
  void add_constant(std::string path, http::verb method, Handler handler);
  // The reply made by add_constant for `request`, or none when its route has none or the
  // request's version is another one: the caller then calls serve(). The views live as
  // long as the router.
  std::optional<ConstantReply> find_constant(const Request& request) const;
  // The handler of the first route whose path and method equal the request's, or null.
  const Handler* find(std::string_view path, http::verb method) const;
  // Routes the request: 404 with an empty body when nothing matches; otherwise the handler
  // behind the two layers. Never throws for a handler's failure: the caller gets the
  // exception only for fatal errors, to close the connection.
  boost::asio::awaitable<void> serve(Exchange& exchange) const;

 private:
  // Replies of one constant route: index [version 1.0 / 1.1][keep-alive][encoding], the
  // encoding slot 0 for none and 1 + Encoding for the others.
  static constexpr std::size_t kEncodingSlots = 5;
  struct Constant {
    std::string path;
    http::verb method;
    std::array<std::string, 2 * 2 * kEncodingSlots> headers;
    std::array<std::string, 2 * 2 * kEncodingSlots> bodies;
    std::array<bool, 2 * 2 * kEncodingSlots> keep_alive{};
  };
  static std::size_t constant_slot(unsigned version, bool keep_alive, std::size_t encoding_slot);

  std::vector<Route> routes_;
  std::vector<Constant> constants_;
};

// The path of a request target without its query.
std::string_view target_path(std::string_view target);
// The query of a request target ("" when there is none).
std::string_view target_query(std::string_view target);

}  // namespace portico::handler
