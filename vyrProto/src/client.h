// The agent protocol client: one AgentClient keeps one TCP connection to the
// agent server alive, reconnecting whenever it ends, and runs per connection a
// read task (cuts the stream into frames), a process task (deciphers,
// filters, dispatches by Category) and a send task (writes queued frames).
// The owner decides the edges through ConnectionHooks and the cipher through
// its Session. Every member is safe to call from any worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "handler.h"
#include "proto.h"
#include "session.h"
#include "status.h"

namespace vyr {

// Pause after a failed connection attempt.
inline constexpr std::chrono::seconds kReconnectWait{5};
// Period of a connection's tick; the first tick comes at once.
inline constexpr std::chrono::seconds kTickPeriod{30};

// What the owner does at the edges of a connection. The client awaits each
// call before it goes on. Calls come from the connection's tasks on any
// worker thread; an exception is logged and ends the calling task.
class ConnectionHooks {
 public:
  virtual ~ConnectionHooks() = default;
  // A new connection is ready; runs before its process and send tasks start.
  virtual boost::asio::awaitable<void> on_connect(std::uint64_t id, std::shared_ptr<Session> session,
                                                  ConnectionHandle connection, Endpoint local) = 0;
  // Never called by the client.
  virtual boost::asio::awaitable<void> spare_hook(std::uint64_t id, std::shared_ptr<Session> session,
                                                  ConnectionHandle connection) = 0;
  // A connection ended (address = its local address) or, without reconnect,
  // an attempt failed (address = the configured one). The flag is always true.
  virtual boost::asio::awaitable<void> on_close(std::uint64_t id, std::shared_ptr<Session> session, bool flag,
                                                Endpoint address) = 0;
  virtual boost::asio::awaitable<void> on_tick(std::uint64_t id, std::shared_ptr<Session> session,
                                               ConnectionHandle connection, Endpoint local) = 0;
  // A received payload before dispatch: nothing drops it, a payload is dispatched.
  virtual boost::asio::awaitable<std::optional<Bytes>> on_message(std::uint64_t id, const MSGROOT& header,
                                                                  ConnectionHandle connection, Bytes payload) = 0;
  // A frame about to be written: nothing ends the send task, bytes are written.
  virtual boost::asio::awaitable<std::optional<Bytes>> on_send(std::uint64_t id, std::shared_ptr<Session> session,
                                                               Endpoint local, Bytes frame) = 0;
  // The frame returned by on_send was written.
  virtual boost::asio::awaitable<void> on_sent(std::uint64_t id, std::shared_ptr<Session> session, Endpoint local,
                                               const Bytes& frame) = 0;
};

class AgentClient {
 public:
  AgentClient(std::string address, std::shared_ptr<ConnectionHooks> hooks, std::shared_ptr<Session> session,
              CommandTable commands, std::uint64_t id, bool reconnect);

  const std::string& address() const { return address_; }
  const std::shared_ptr<ConnectionHooks>& hooks() const { return hooks_; }
  const std::shared_ptr<Session>& session() const { return session_; }
  const CommandTable& commands() const { return commands_; }
  std::uint64_t id() const { return id_; }
  bool reconnect() const { return reconnect_; }

  // True from a successful connect until that connection's read task ended.
  bool connected() const { return connected_.load(); }
  void set_connected(bool value) { connected_.store(value); }

  // The current connection's outgoing queue; empty before the first
  // connection, afterwards the latest one (refusing frames once its send task ended).
  std::shared_ptr<OutgoingQueue> sender() const;
  void set_sender(std::shared_ptr<OutgoingQueue> queue);

  // Ends the link for good: the connect loop makes no new attempt and the current
  // connection is closed, so its tasks end and free their frames and queues (a task
  // left waiting on a queue would keep the client alive past its executor).
  void stop();
  bool stopped() const { return stopped_.load(); }
  // The current connection's stop signal; fired at once when the client is stopped.
  void set_stop_signal(std::shared_ptr<StopSignal> stop);

 private:
  const std::string address_;
  const std::shared_ptr<ConnectionHooks> hooks_;
  const std::shared_ptr<Session> session_;
  const CommandTable commands_;
  mutable std::shared_mutex sender_mutex_;
  std::shared_ptr<OutgoingQueue> sender_;
  std::shared_ptr<StopSignal> stop_signal_;
  std::atomic<bool> stopped_{false};
  const std::uint64_t id_;
  const bool reconnect_;
  std::atomic<bool> connected_{false};
};

// The next number of the process-wide client counter, which starts at 0.
std::uint64_t next_client_id();

namespace client {

// Connects and reconnects for as long as `reconnect` is set and the client is
// not stopped: a connection that ends is followed by a new attempt at once, a
// failed attempt by kReconnectWait. Start it once with co_spawn on the
// service's executor; it completes after AgentClient::stop.
boost::asio::awaitable<void> connect_loop(std::shared_ptr<AgentClient> client);

// Runs one connection on a connected socket (whose executor must be a strand)
// and completes when its read task has ended.
boost::asio::awaitable<void> spawn_connection(std::shared_ptr<AgentClient> client,
                                              boost::asio::ip::tcp::socket socket);

// Offers the frame of `payload` (u16 little-endian length, then the payload)
// to the queue without waiting; fails when the queue is full or its send task
// has ended. Requires a payload of 1 to kMaxPayloadSize bytes.
Status send(OutgoingQueue& queue, std::span<const std::uint8_t> payload);

}  // namespace client

}  // namespace vyr
