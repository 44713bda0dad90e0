// The HTTP listener: binds the configured address and serves a Router, one task per
// connection on the runtime's worker threads. The accept loop runs on the caller's executor
// (start-up's main thread).
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "handler/router.h"

namespace portico::handler {

// Resolves `listen` ("host:port", host a name or literal address, IPv6 in brackets) and binds
// the first address that binds, on `accept_io`. Raises the fatal error "bind failed" when no
// address results or none binds.
boost::asio::ip::tcp::acceptor bind_listener(boost::asio::io_context& accept_io,
                                             const std::string& listen);

// Accepts forever; each connection is served on `worker_io`. A failure of the accept loop
// itself is a fatal error.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor& acceptor,
                                   std::shared_ptr<const Router> router,
                                   boost::asio::io_context& worker_io);

}  // namespace portico::handler
