// The service's side of the agent link: start_agent_link binds the result
// commands, makes the one AgentClient (kept in AGENT_CLIENT) and starts its
// connect loop; AgentHandler greets the agent server on every connection;
// AgentSession keeps the link in clear. Hooks and sessions may be called from
// any worker thread; they hold no mutable state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "vyrProto/src/client.h"

namespace portico::gameNet {

// A cell that is set at most once and then only read. Thread-safe.
class AgentClientCell {
 public:
  // Stores the client unless one is stored already; true when it stored.
  bool set(std::shared_ptr<vyr::AgentClient> client);
  // The stored client, or an empty pointer.
  std::shared_ptr<vyr::AgentClient> get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<vyr::AgentClient> client_;
};

extern AgentClientCell AGENT_CLIENT;

class AgentSession : public vyr::Session {
 public:
  AgentSession(std::string peer_text, std::uint64_t id) : peer_text_(std::move(peer_text)), id_(id) {}
  void set_key(vyr::Bytes) override {}
  vyr::Bytes key() const override { return {}; }
  void set_aux_key(vyr::Bytes) override {}
  vyr::Bytes aux_key() const override { return {}; }
  std::uint64_t id() const override { return id_; }
  bool encrypted() const override { return false; }
  std::string peer_text() const override { return peer_text_; }

 private:
  const std::string peer_text_;
  const std::uint64_t id_;
};

class AgentSessionFactory : public vyr::SessionFactory {
 public:
  // A session whose peer text is the address's IP part.
  std::shared_ptr<vyr::Session> create(std::uint64_t id, const vyr::Endpoint& address) override;
};

// Greets on connect, logs connects and closes, passes everything else through.
class AgentHandler : public vyr::ConnectionHooks {
 public:
  boost::asio::awaitable<void> on_connect(std::uint64_t id, std::shared_ptr<vyr::Session> session,
                                          vyr::ConnectionHandle connection, vyr::Endpoint local) override;
  boost::asio::awaitable<void> spare_hook(std::uint64_t id, std::shared_ptr<vyr::Session> session,
                                          vyr::ConnectionHandle connection) override;
  boost::asio::awaitable<void> on_close(std::uint64_t id, std::shared_ptr<vyr::Session> session, bool flag,
                                        vyr::Endpoint address) override;
  boost::asio::awaitable<void> on_tick(std::uint64_t id, std::shared_ptr<vyr::Session> session,
                                       vyr::ConnectionHandle connection, vyr::Endpoint local) override;
  boost::asio::awaitable<std::optional<vyr::Bytes>> on_message(std::uint64_t id, const vyr::MSGROOT& header,
                                                               vyr::ConnectionHandle connection,
                                                               vyr::Bytes payload) override;
  boost::asio::awaitable<std::optional<vyr::Bytes>> on_send(std::uint64_t id, std::shared_ptr<vyr::Session> session,
                                                            vyr::Endpoint local, vyr::Bytes frame) override;
  boost::asio::awaitable<void> on_sent(std::uint64_t id, std::shared_ptr<vyr::Session> session, vyr::Endpoint local,
                                       const vyr::Bytes& frame) override;
};

// The service's command table: Category 84 to a MsgServer whose result
// Protocols 49, 51, 53 and 55 run msgproc_server_varnex_result.
vyr::CommandTable bind_agent_commands();

// The service's start-up step: runs the link on the service's runtime and
// writes the link's log lines through the service's logging.
void start_agent_link(std::string_view agent_server);

// The start-up step, once, with the configured agent server address. An
// address that is not a literal IP and port leaves the link off silently
// (every agent action then fails with "agent server not connected!").
// The connect loop runs on `executor`; never fails, never throws.
void start_agent_link(boost::asio::any_io_executor executor, std::string_view agent_server);

}  // namespace portico::gameNet
