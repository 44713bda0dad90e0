/*
 * Keeps a TCP link to the agent server and moves frames both ways over it. connect_loop opens a
 * socket on a fresh strand and hands it to read_loop, which sets up the queues and the stop signal
 * and starts the process, send and tick loops. Incoming bytes pass from read_frames through the
 * inbox queue to process_loop and its command handlers; outgoing frames pass from the outgoing
 * queue through send_loop to the socket. The Connection's stopping flag and the closing of both
 * queues tell these loops to end.
 */
#include "client.h"

#include <array>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "logging.h"
#include "network.h"

namespace vyr {

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

AgentClient::AgentClient(std::string address, std::shared_ptr<ConnectionHooks> hooks,
                         std::shared_ptr<Session> session, CommandTable commands, std::uint64_t id, bool reconnect)
    : address_(std::move(address)),
      hooks_(std::move(hooks)),
      session_(std::move(session)),
      commands_(std::move(commands)),
      id_(id),
      reconnect_(reconnect) {}

std::shared_ptr<OutgoingQueue> AgentClient::sender() const {
  // Returns a copy of the pointer, so the caller's queue stays alive even if a new connection
  // replaces sender_ meanwhile.
  std::shared_lock lock(sender_mutex_);
  return sender_;
}

void AgentClient::set_sender(std::shared_ptr<OutgoingQueue> queue) {
  std::unique_lock lock(sender_mutex_);
  sender_ = std::move(queue);
}

void AgentClient::stop() {
  // The flag is set before the signal is read, while set_stop_signal stores the signal before it
  // reads the flag. Whichever way the two calls interleave, at least one of them sees the other's
  // write and fires the signal. Both fire it after releasing the mutex, so subscribers do not run
  // under it.
  stopped_.store(true);
  std::shared_ptr<StopSignal> current;
  {
    std::shared_lock lock(sender_mutex_);
    current = stop_signal_;
  }
  if (current) current->send();
}

void AgentClient::set_stop_signal(std::shared_ptr<StopSignal> stop) {
  {
    std::unique_lock lock(sender_mutex_);
    stop_signal_ = stop;
  }
  if (stopped()) stop->send();
}

std::uint64_t next_client_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1);
}

namespace client {

namespace {

// Where the configured address does not read as IP and port, a failed
// attempt without reconnect reports this one.
const Endpoint kFallbackAddress(asio::ip::make_address_v4("127.0.0.1"), 16000);

// The length prefix plus one payload byte; send_loop ends on anything shorter.
constexpr std::size_t kMinSentFrame = kFrameLengthSize + 1;
constexpr const char* kClosedQueueText = "channel closed";
constexpr std::chrono::milliseconds kStopCheckPeriod{100};

// One connection's socket and tick timer; used only on the connection's strand.
struct Connection {
  // The timer takes its executor from the member socket, as s has been moved from by then; this
  // needs socket declared before ticker.
  explicit Connection(tcp::socket s) : socket(std::move(s)), ticker(socket.get_executor()) {}
  tcp::socket socket;
  asio::steady_timer ticker;
  bool stopping = false;
};

using ProcessQueue = AsyncQueue<Bytes>;

// Resolves "host:port" (a name is looked up) and tries each address in turn.
awaitable<Status> connect_to(tcp::socket& socket, const std::string& address) {
  // Splitting at the last colon keeps IPv6 addresses whole: "[::1]:16000" gives the port 16000 and
  // the host "[::1]", whose brackets are then removed to leave "::1".
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) co_return Error{"invalid socket address syntax"};
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  boost::system::error_code ec;
  tcp::resolver resolver(socket.get_executor());
  auto results = co_await resolver.async_resolve(host, address.substr(colon + 1),
                                                 asio::redirect_error(use_awaitable, ec));
  if (ec) co_return Error{ec.message()};
  co_await asio::async_connect(socket, results, asio::redirect_error(use_awaitable, ec));
  if (ec) co_return Error{ec.message()};
  co_return Status::ok();
}

awaitable<void> tick_loop(std::shared_ptr<AgentClient> client, std::shared_ptr<Connection> conn,
                          ConnectionHandle handle, Endpoint local) {
  auto& log = log_target(kClientTarget);
  try {
    for (;;) {
      if (conn->stopping) co_return;
      co_await client->hooks()->on_tick(client->id(), client->session(), handle, local);
      // Checked again because cancelling the timer only affects a wait in progress. A stop that
      // arrives during on_tick would otherwise be followed by a full new tick period.
      if (conn->stopping) co_return;
      conn->ticker.expires_after(kTickPeriod);
      boost::system::error_code ec;
      co_await conn->ticker.async_wait(asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
    }
  } catch (const std::exception& e) {
    log.error("tick task uuid={} error:{}", client->id(), e.what());
  }
}

// Each payload is handled to its end before the next is popped, so commands run in arrival order.
// A failed handler or an exception is logged and the loop goes on; an unreadable header ends it.
awaitable<void> process_loop(std::shared_ptr<AgentClient> client, std::shared_ptr<ProcessQueue> inbox,
                             ConnectionHandle handle) {
  auto& log = log_target(kClientTarget);
  const auto& session = client->session();
  for (;;) {
    auto payload = co_await inbox->pop();
    if (!payload) {
      log.warn("handle commnad break uuid:{} error={}", client->id(), kClosedQueueText);
      co_return;
    }
    try {
      auto header = MSGROOT::read(*payload);
      if (!header) {
        log.error("proc unpack message is error...");
        co_return;
      }
      // The header was read before this point, so it has to be legible without the key. A payload
      // that is only a header is left as it is.
      if (payload->size() > kRootSize && session->encrypted()) {
        auto& net = log_target(kNetworkTarget);
        if (auto base = MSGBASE::read(*payload)) net.debug("decrypt data ,on encrypt base:{}", base.value().debug());
        net.debug("decrypt data len:{} header size = {}", payload->size(), kRootSize);
        decipher_payload(*payload, session->key());
      }
      auto passed = co_await client->hooks()->on_message(client->id(), header.value(), handle, std::move(*payload));
      if (!passed) continue;

      const auto category = header.value().Category;
      auto command = client->commands().find(category);
      if (!command) {
        std::string bound = "[";
        for (auto key : client->commands().keys()) {
          // A size above 1 means a key already follows the bracket, so the separator only goes
          // between keys: 3 and 8 give "[3, 8]".
          if (bound.size() > 1) bound += ", ";
          bound += std::to_string(key);
        }
        bound += "]";
        log_target(kHandlerTarget).warn("unknow command:{} bind:{}", category, bound);
        continue;
      }
      auto status = co_await command->handle(session, client->id(), handle, header.value(), *passed);
      if (!status) log.error("client process error:{}", status.error().message);
    } catch (const std::exception& e) {
      log.error("client process error:{}", e.what());
    }
  }
}

awaitable<void> send_loop(std::shared_ptr<AgentClient> client, std::shared_ptr<Connection> conn,
                          std::shared_ptr<OutgoingQueue> outgoing, Endpoint local) {
  auto& log = log_target(kClientTarget);
  const auto& session = client->session();
  try {
    for (;;) {
      auto frame = co_await outgoing->pop();
      // An empty result means the queue was closed, by a stop or by the end of read_loop.
      if (!frame || frame->size() < kMinSentFrame) break;
      auto out = co_await client->hooks()->on_send(client->id(), session, local, std::move(*frame));
      if (!out) break;
      // Enciphering comes after on_send, so that hook sees the plain frame, while on_sent below
      // receives the buffer as it went to the socket.
      if (out->size() > kHSize && session->encrypted()) {
        log_target(kNetworkTarget).debug("encrypt data len:{}", out->size());
        encipher_frame(*out, session->key());
      }
      boost::system::error_code ec;
      co_await asio::async_write(conn->socket, asio::buffer(*out), asio::redirect_error(use_awaitable, ec));
      if (ec) {
        log.warn("send to data error:{} - {}", ec.message(), endpoint_text(local));
        break;
      }
      co_await client->hooks()->on_sent(client->id(), session, local, *out);
    }
  } catch (const std::exception& e) {
    log.error("send task uuid={} error:{}", client->id(), e.what());
  }
  // Frames offered from now on are refused.
  outgoing->close(true);
}

// Reads frames until the stream fails, a frame is malformed or the stop
// signal fires; returns after on_close with the queues closed.
awaitable<void> read_frames(std::shared_ptr<AgentClient> client, std::shared_ptr<Connection> conn,
                            std::shared_ptr<ProcessQueue> inbox) {
  auto& log = log_target(kClientTarget);
  for (;;) {
    std::array<std::uint8_t, kFrameLengthSize> prefix{};
    boost::system::error_code ec;
    co_await asio::async_read(conn->socket, asio::buffer(prefix), asio::redirect_error(use_awaitable, ec));
    // Tested before ec, so that a read cancelled by a stop is not logged as an error.
    if (conn->stopping) co_return;
    if (ec) {
      log.error("read header len:{}", ec.message());
      co_return;
    }
    // Low byte first: the bytes 0x2C 0x01 give 0x2C + 0x100 = 300. The limit is checked before the
    // buffer is allocated.
    const std::size_t length = prefix[0] | (static_cast<std::size_t>(prefix[1]) << 8);
    if (length > kMaxPayloadSize) {
      log.warn("packet too large failed:{}...", length);
      co_return;
    }
    Bytes payload(length);
    if (length > 0) {
      co_await asio::async_read(conn->socket, asio::buffer(payload), asio::redirect_error(use_awaitable, ec));
      if (conn->stopping) co_return;
      if (ec) {
        log.error("read message body:{}", ec.message());
        co_return;
      }
    }
    if (length == 0) {
      log.warn("read len failed...");
      co_return;
    }
    // Too short for a header, so it is skipped; its bytes are already consumed, and the next read
    // starts at a length prefix.
    if (length < kRootSize) continue;
    // Waits while the inbox is full, which pauses reading from the socket until process_loop
    // catches up.
    if (!co_await inbox->push(std::move(payload))) {
      log.error("send to process thread uuid={} error:{},break...", client->id(), kClosedQueueText);
      co_return;
    }
  }
}

awaitable<void> read_loop(std::shared_ptr<AgentClient> client, std::shared_ptr<Connection> conn) {
  auto& log = log_target(kClientTarget);
  boost::system::error_code ec;
  const Endpoint local = conn->socket.local_endpoint(ec);
  if (ec) co_return;
  const auto strand = co_await asio::this_coro::executor;

  auto outgoing = std::make_shared<OutgoingQueue>(kOutgoingCapacity);
  auto stop = std::make_shared<StopSignal>();
  const ConnectionHandle handle{outgoing, stop};
  // The signal can fire on another thread. The queue has its own lock and is closed directly, but
  // the flag, socket and timer belong to the strand, so their changes are posted there.
  // Subscribing must precede set_stop_signal, which may fire at once.
  stop->subscribe([conn, strand, outgoing] {
    outgoing->close(true);
    asio::post(strand, [conn] {
      conn->stopping = true;
      boost::system::error_code ignored;
      conn->socket.cancel(ignored);
      conn->ticker.cancel();
    });
  });

  log.info("connection finished: id {} addr:{}", client->id(), endpoint_text(local));
  // Published before on_connect runs, so frames can already be queued; they wait there until
  // send_loop starts.
  client->set_sender(outgoing);
  client->set_stop_signal(stop);

  auto inbox = std::make_shared<ProcessQueue>(kProcessCapacity);
  try {
    co_await client->hooks()->on_connect(client->id(), client->session(), handle, local);
    asio::co_spawn(asio::make_strand(strand), process_loop(client, inbox, handle), asio::detached);
    asio::co_spawn(strand, send_loop(client, conn, outgoing, local), asio::detached);
    asio::co_spawn(strand, tick_loop(client, conn, handle, local), asio::detached);
    co_await read_frames(client, conn, inbox);
  } catch (const std::exception& e) {
    log.error("read task uuid={} error:{}", client->id(), e.what());
  }
  // A separate try block lets the teardown below run even when on_close throws, and on_close run
  // after a failure above.
  try {
    co_await client->hooks()->on_close(client->id(), client->session(), true, local);
  } catch (const std::exception& e) {
    log.error("read task uuid={} error:{}", client->id(), e.what());
  }
  // Cancelling the timer wakes tick_loop out of its wait. The outgoing queue drops its frames, but
  // the inbox keeps its payloads, so process_loop may still handle some after on_close has
  // returned.
  conn->stopping = true;
  conn->ticker.cancel();
  outgoing->close(true);
  inbox->close();
}

}  // namespace

awaitable<void> spawn_connection(std::shared_ptr<AgentClient> client, tcp::socket socket) {
  auto conn = std::make_shared<Connection>(std::move(socket));
  // Fetched before the call below, because conn is moved there and the order in which arguments
  // are evaluated is unspecified.
  auto executor = conn->socket.get_executor();
  co_await asio::co_spawn(executor, read_loop(std::move(client), std::move(conn)), use_awaitable);
}

awaitable<void> connect_loop(std::shared_ptr<AgentClient> client) {
  auto& log = log_target(kClientTarget);
  const auto executor = co_await asio::this_coro::executor;
  for (;;) {
    if (client->stopped()) co_return;
    tcp::socket socket(asio::make_strand(executor));
    auto status = co_await connect_to(socket, client->address());
    if (status) {
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      client->set_connected(true);
      co_await spawn_connection(client, std::move(socket));
      client->set_connected(false);
      // No pause here: a connection that was established and then ended is retried at once, and
      // only failed attempts wait.
      if (!client->reconnect() || client->stopped()) co_return;
      continue;
    }
    client->set_connected(false);
    if (client->reconnect()) {
      log.error("connect to {} failed(wait 5sec,retry...):{}", client->address(), status.error().message);
      // In slices, so that a stop ends the loop soon.
      asio::steady_timer wait(executor);
      // Five seconds in steps of 100 ms make at most 50 waits, with the stop flag read before
      // each.
      for (auto waited = std::chrono::milliseconds(0); waited < kReconnectWait && !client->stopped();
           waited += kStopCheckPeriod) {
        wait.expires_after(kStopCheckPeriod);
        boost::system::error_code ec;
        co_await wait.async_wait(asio::redirect_error(use_awaitable, ec));
      }
      continue;
    }
    // Only a failed attempt gets here; for an established connection read_loop has made the
    // on_close call.
    const auto address = parse_socket_address(client->address()).value_or(kFallbackAddress);
    try {
      co_await client->hooks()->on_close(client->id(), client->session(), true, address);
    } catch (const std::exception& e) {
      log.error("connect task uuid={} error:{}", client->id(), e.what());
    }
    co_return;
  }
}

// The error does not tell a full queue from a closed one. The frame is a separate buffer, so the
// caller still has the payload if it wants to try again.
Status send(OutgoingQueue& queue, std::span<const std::uint8_t> payload) {
  if (!queue.try_push(make_frame(payload))) return Error{"outgoing queue full or closed"};
  return Status::ok();
}

}  // namespace client

}  // namespace vyr
