// The HTTP listener: binds the configured address and serves a Router, one task per
// connection, the connections dealt in turn to the worker contexts (each run by one
// thread, so a connection needs no strand). The accept loop runs on the caller's executor
// (start-up's main thread).
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handler/router.h"

namespace portico::handler {

// What one connection may take: the deadlines that keep a slow or silent peer from
// holding a descriptor, and the parser's limits. Defaults are the app.toml defaults.
struct HttpLimits {
  // From a request's first byte to its last (request line, headers and body).
  std::chrono::milliseconds read_timeout{std::chrono::seconds(60)};
  // Between requests on a kept-alive connection, and before the first one.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
  std::uint32_t header_limit = 8 * 1024;      // bytes of the request line and headers
  std::uint32_t max_headers = 100;            // header fields
  std::uint64_t body_limit = 1024 * 1024;     // bytes of the body
};

// Resolves `listen` ("host:port", host a name or literal address, IPv6 in brackets) and binds
// the first address that binds, on `accept_io`. Raises the fatal error
// "bind failed: <system reason> (<listen>)" when no address results or none binds.
boost::asio::ip::tcp::acceptor bind_listener(boost::asio::io_context& accept_io,
                                             const std::string& listen);

// Accepts forever; each connection is served on the next of `workers` (not empty, each
// outliving the loop) within `limits`. A request
// the parser refuses is answered 400, 431 or 413 and its connection closed; a peer that
// misses a deadline is closed without an answer. When the process is out of descriptors
// the loop pauses before it accepts again, and logs that at most once a period. A failure
// of the accept loop itself is a fatal error.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor& acceptor,
                                   std::shared_ptr<const Router> router,
                                   std::vector<boost::asio::io_context*> workers, HttpLimits limits = {});

}  // namespace portico::handler
