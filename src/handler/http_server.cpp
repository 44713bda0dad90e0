#include "handler/http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "logging.h"

namespace portico::handler {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr const char* kTarget = "portico";

std::pair<std::string, std::string> split_host_port(const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return {listen, ""};
  std::string host = listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return {host, listen.substr(colon + 1)};
}

std::string peer_text(const tcp::socket& socket) {
  boost::system::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return kUnknownPeer;
  auto addr = ep.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
  return addr.to_string();
}

asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<const Router> router) {
  boost::beast::flat_buffer buffer;
  std::string peer = peer_text(socket);
  try {
    for (;;) {
      Request req;
      co_await http::async_read(socket, buffer, req, asio::use_awaitable);
      Response res;
      Exchange ex{req, res, peer};
      co_await router->serve(ex);
      bool keep = res.keep_alive();
      co_await http::async_write(socket, res, asio::use_awaitable);
      if (!keep) break;
    }
  } catch (const FatalError&) {
    // The dump is written; the request ends without an answer.
  } catch (const boost::system::system_error&) {
    // The peer went away or sent something that is not HTTP.
  } catch (const std::exception& e) {
    LOG_ERROR("portico::handler", "connection from {} failed: {}", peer, e.what());
  }
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

tcp::acceptor bind_listener(asio::io_context& accept_io, const std::string& listen) {
  auto [host, port] = split_host_port(listen);
  tcp::resolver resolver(accept_io);
  boost::system::error_code ec;
  auto results = resolver.resolve(host, port, ec);
  if (!ec) {
    for (const auto& entry : results) {
      tcp::acceptor acceptor(accept_io);
      boost::system::error_code bind_ec;
      acceptor.open(entry.endpoint().protocol(), bind_ec);
      if (bind_ec) continue;
      acceptor.set_option(asio::socket_base::reuse_address(true), bind_ec);
      acceptor.bind(entry.endpoint(), bind_ec);
      if (bind_ec) continue;
      acceptor.listen(asio::socket_base::max_listen_connections, bind_ec);
      if (bind_ec) continue;
      return acceptor;
    }
  }
  fatal("bind failed");
}

asio::awaitable<void> serve(tcp::acceptor& acceptor, std::shared_ptr<const Router> router,
                            asio::io_context& worker_io) {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(worker_io);
    co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted) fatal("http server stopped: " + ec.message());
      // Transient accept failures (descriptor limits, aborted handshakes) do not stop serving.
      LOG_WARN(kTarget, "accept failed: {}", ec.message());
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    asio::co_spawn(worker_io, session(std::move(socket), router), asio::detached);
  }
}

}  // namespace portico::handler
