// The route table of the HTTP side: exact paths with their methods and handlers, and the
// two layers every routed request passes (compression, then cross-origin). Built once at
// start-up and read-only afterwards, so any number of request tasks share it without locks.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <memory>
#include <string>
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

class Router {
 public:
  void add(std::string path, http::verb method, Handler handler);
  // The handler of the first route whose path and method equal the request's, or null.
  const Handler* find(std::string_view path, http::verb method) const;
  // Routes the request: 404 with an empty body when nothing matches; otherwise the handler
  // behind the two layers. Never throws for a handler's failure: the caller gets the
  // exception only for fatal errors, to close the connection.
  boost::asio::awaitable<void> serve(Exchange& exchange) const;

 private:
  std::vector<Route> routes_;
};

// The path of a request target without its query.
std::string_view target_path(std::string_view target);
// The query of a request target ("" when there is none).
std::string_view target_query(std::string_view target);

}  // namespace portico::handler
