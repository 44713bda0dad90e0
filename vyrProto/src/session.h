// What the owner of an agent connection plugs into the client: the Session
// (key and cipher switch), its factory, and the ConnectionHandle through which
// hooks and commands act on one connection. Implementations must be safe to
// call from any worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "async_queue.h"
#include "wire.h"

namespace vyr {

using Endpoint = boost::asio::ip::tcp::endpoint;

// Frames (length prefix included) waiting for a connection's send task.
using OutgoingQueue = AsyncQueue<Bytes>;
inline constexpr std::size_t kOutgoingCapacity = 51200;
// Payloads waiting for a connection's process task.
inline constexpr std::size_t kProcessCapacity = 10240;

// A connection's stop signal: the first send() runs every subscriber once;
// subscribing after that runs the subscriber at once. Thread-safe.
class StopSignal {
 public:
  void send();
  void subscribe(std::function<void()> on_stop);
  bool sent() const;

 private:
  mutable std::mutex mutex_;
  bool sent_ = false;
  std::vector<std::function<void()>> subscribers_;
};

// The sending side of one connection's outgoing queue and of its stop signal.
struct ConnectionHandle {
  std::shared_ptr<OutgoingQueue> sender;
  std::shared_ptr<StopSignal> stop;
};

class Session {
 public:
  virtual ~Session() = default;
  virtual void set_key(Bytes key) = 0;
  // Key of the body cipher, both directions.
  virtual Bytes key() const = 0;
  virtual void set_aux_key(Bytes key) = 0;
  virtual Bytes aux_key() const = 0;
  virtual std::uint64_t id() const = 0;
  // Whether frame bodies are enciphered.
  virtual bool encrypted() const = 0;
  // Address of the far end as text.
  virtual std::string peer_text() const = 0;
};

class SessionFactory {
 public:
  virtual ~SessionFactory() = default;
  virtual std::shared_ptr<Session> create(std::uint64_t id, const Endpoint& address) = 0;
};

// "IP:port" / "[IPv6]:port" of an endpoint.
std::string endpoint_text(const Endpoint& endpoint);

// Reads a literal IPv4 address or bracketed IPv6 address, a colon and a
// decimal port; no name lookup. Nothing when the text is not of that form.
std::optional<Endpoint> parse_socket_address(std::string_view text);

}  // namespace vyr
