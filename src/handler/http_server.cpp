#include "handler/http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <optional>

#include "logging.h"

namespace portico::handler {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

constexpr const char* kTarget = "portico";
// Pause of the accept loop when the process has no descriptor left.
constexpr auto kOutOfDescriptorsPause = std::chrono::milliseconds(100);
// At most one "accept failed" line per period; the line counts the ones left out.
constexpr auto kAcceptLogPeriod = std::chrono::seconds(10);
// Bytes asked for while waiting for a request's first byte.
constexpr std::size_t kFirstReadSize = 4096;

std::pair<std::string, std::string> split_host_port(const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return {listen, ""};
  std::string host = listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return {host, listen.substr(colon + 1)};
}

// The peer's address as the accept reported it, an IPv4 peer of a dual-stack listener
// without its mapped form.
std::string peer_text(const tcp::endpoint& ep) {
  auto addr = ep.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
  return addr.to_string();
}

// The answer to a request the parser refused, or nothing when the connection just ends
// (the peer left, a deadline passed).
std::optional<http::status> refusal_status(const boost::system::error_code& ec) {
  if (ec == http::error::header_limit) return http::status::request_header_fields_too_large;
  if (ec == http::error::body_limit) return http::status::payload_too_large;
  if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message)
    return http::status::bad_request;
  return std::nullopt;
}

asio::awaitable<void> refuse(beast::tcp_stream& stream, http::status status, const HttpLimits& limits) {
  Response res{status, 11};
  res.set(http::field::connection, "close");
  res.prepare_payload();
  stream.expires_after(limits.read_timeout);
  boost::system::error_code ignored;
  co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ignored));
}

// Writes as much of `buffers` as the socket takes at once (the socket is non-blocking) and
// the rest asynchronously: a reply that fits the send buffer costs no trip through the
// reactor and no write deadline.
template <class Buffers>
asio::awaitable<void> send(beast::tcp_stream& stream, const Buffers& buffers, const HttpLimits& limits) {
  boost::system::error_code ec;
  const std::size_t sent = stream.socket().write_some(buffers, ec);
  if (ec && ec != asio::error::would_block) throw boost::system::system_error(ec);
  beast::buffers_suffix<Buffers> rest(buffers);
  rest.consume(sent);
  if (beast::buffer_bytes(rest) == 0) co_return;
  stream.expires_after(limits.read_timeout);
  co_await asio::async_write(stream, rest, asio::use_awaitable);
}

// The same for a message through its serializer.
asio::awaitable<void> send(beast::tcp_stream& stream, Response& res, const HttpLimits& limits) {
  http::response_serializer<http::string_body> serializer(res);
  boost::system::error_code ec;
  http::write(stream.socket(), serializer, ec);
  if (!ec) co_return;
  if (ec != asio::error::would_block) throw boost::system::system_error(ec);
  stream.expires_after(limits.read_timeout);
  co_await http::async_write(stream, serializer, asio::use_awaitable);
}

asio::awaitable<void> session(beast::tcp_stream stream, std::string peer, std::shared_ptr<const Router> router,
                              HttpLimits limits) {
  beast::flat_buffer buffer;
  try {
    stream.socket().non_blocking(true);
    for (;;) {
      boost::system::error_code ec;
      if (buffer.size() == 0) {
        // Idle until the next request's first byte.
        stream.expires_after(limits.idle_timeout);
        std::size_t n = co_await stream.async_read_some(buffer.prepare(kFirstReadSize),
                                                        asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        buffer.commit(n);
      }
      http::request_parser<http::string_body> parser;
      parser.header_limit(limits.header_limit);
      parser.body_limit(limits.body_limit);
      // A header already whole in the buffer is parsed here; only a partial one is read on.
      buffer.consume(parser.put(buffer.data(), ec));
      if (ec == http::error::need_more) {
        ec = {};
        stream.expires_after(limits.read_timeout);
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      }
      if (!ec) {
        const auto& fields = parser.get();
        if (static_cast<std::size_t>(std::distance(fields.begin(), fields.end())) > limits.max_headers) {
          co_await refuse(stream, http::status::request_header_fields_too_large, limits);
          break;
        }
        if (!parser.is_done()) {
          stream.expires_after(limits.read_timeout);
          co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        }
      }
      if (ec) {
        if (auto status = refusal_status(ec)) co_await refuse(stream, *status, limits);
        break;
      }
      Request req = parser.release();
      if (auto constant = router->find_constant(req)) {
        const std::array<asio::const_buffer, 2> reply{asio::buffer(constant->header), asio::buffer(constant->body)};
        co_await send(stream, reply, limits);
        if (!constant->keep_alive) break;
        continue;
      }
      Response res;
      Exchange ex{req, res, peer};
      co_await router->serve(ex);
      bool keep = res.keep_alive();
      co_await send(stream, res, limits);
      if (!keep) break;
    }
  } catch (const FatalError&) {
    // The dump is written; the request ends without an answer.
  } catch (const boost::system::system_error&) {
    // The peer went away or missed the write deadline.
  } catch (const std::exception& e) {
    LOG_ERROR("portico::handler", "connection from {} failed: {}", peer, e.what());
  }
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.socket().close(ignored);
}

bool out_of_descriptors(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

// Logs an accept failure at most once per kAcceptLogPeriod, counting the lines left out.
class AcceptFailureLog {
 public:
  void failed(const boost::system::error_code& ec) {
    const auto now = std::chrono::steady_clock::now();
    if (logged_ && now - last_ < kAcceptLogPeriod) {
      ++left_out_;
      return;
    }
    if (left_out_)
      LOG_WARN(kTarget, "accept failed: {} ({} more in the last {} s)", ec.message(), left_out_,
               std::chrono::duration_cast<std::chrono::seconds>(kAcceptLogPeriod).count());
    else
      LOG_WARN(kTarget, "accept failed: {}", ec.message());
    logged_ = true;
    last_ = now;
    left_out_ = 0;
  }

 private:
  bool logged_ = false;
  std::chrono::steady_clock::time_point last_{};
  std::uint64_t left_out_ = 0;
};

}  // namespace

tcp::acceptor bind_listener(asio::io_context& accept_io, const std::string& listen) {
  auto [host, port] = split_host_port(listen);
  tcp::resolver resolver(accept_io);
  boost::system::error_code ec;
  auto results = resolver.resolve(host, port, ec);
  boost::system::error_code failure = ec;
  if (!ec) {
    for (const auto& entry : results) {
      tcp::acceptor acceptor(accept_io);
      boost::system::error_code bind_ec;
      acceptor.open(entry.endpoint().protocol(), bind_ec);
      if (!bind_ec) acceptor.set_option(asio::socket_base::reuse_address(true), bind_ec);
      if (!bind_ec) acceptor.bind(entry.endpoint(), bind_ec);
      if (!bind_ec) acceptor.listen(asio::socket_base::max_listen_connections, bind_ec);
      if (!bind_ec) return acceptor;
      failure = bind_ec;
    }
  }
  const std::string reason = failure ? failure.message() : "no address";
  fatal("bind failed: " + reason + " (" + listen + ")");
}

asio::awaitable<void> serve(tcp::acceptor& acceptor, std::shared_ptr<const Router> router,
                            std::vector<asio::io_context*> workers, HttpLimits limits) {
  AcceptFailureLog failures;
  std::size_t next_worker = 0;
  asio::steady_timer pause(acceptor.get_executor());
  // Filled by each accept, so that a connection costs no getpeername.
  tcp::endpoint peer;
  for (;;) {
    boost::system::error_code ec;
    asio::io_context& worker = *workers[next_worker];
    next_worker = (next_worker + 1) % workers.size();
    tcp::socket socket = co_await acceptor.async_accept(worker, peer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted) fatal("http server stopped: " + ec.message());
      // Transient accept failures (descriptor limits, aborted handshakes) do not stop
      // serving; without descriptors the loop pauses instead of spinning on the error.
      failures.failed(ec);
      if (out_of_descriptors(ec)) {
        pause.expires_after(kOutOfDescriptorsPause);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    asio::co_spawn(executor, session(beast::tcp_stream(std::move(socket)), peer_text(peer), router, limits),
                   asio::detached);
  }
}

}  // namespace portico::handler
