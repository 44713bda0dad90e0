/*
 * Sets up the service's connection to the agent server. start_agent_link gathers the hooks, a
 * session and the command table into one client, spawns its connect loop and then publishes the
 * client in AGENT_CLIENT, where agent actions fetch it. Of the hooks, on_connect sends the
 * greeting, on_close writes a log line, and the others do nothing or hand their bytes back
 * unchanged.
 */
#include "gameNet/agent_link.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "gameNet/handler.h"
#include "gameNet/log_targets.h"
#include "gameNet/proto.h"
#include "logging.h"
#include "runtime.h"
#include "vyrProto/src/logging.h"

namespace portico::gameNet {

namespace asio = boost::asio;

// Stays empty until start_agent_link stores a client, so callers of get must test for null.
AgentClientCell AGENT_CLIENT;

// The test and the store share one lock, so of two racing callers exactly one gets true. The
// other's client is not stored.
bool AgentClientCell::set(std::shared_ptr<vyr::AgentClient> client) {
  std::lock_guard lock(mutex_);
  if (client_) return false;
  client_ = std::move(client);
  return true;
}

// Returns a copy of the shared pointer, which keeps the client alive for the caller after the lock
// is released.
std::shared_ptr<vyr::AgentClient> AgentClientCell::get() const {
  std::lock_guard lock(mutex_);
  return client_;
}

std::shared_ptr<vyr::Session> AgentSessionFactory::create(std::uint64_t id, const vyr::Endpoint& address) {
  return std::make_shared<AgentSession>(address.address().to_string(), id);
}

asio::awaitable<void> AgentHandler::on_connect(std::uint64_t id, std::shared_ptr<vyr::Session>,
                                               vyr::ConnectionHandle connection, vyr::Endpoint local) {
  vyr::log_target(kGameNetTarget).info("connect to server connection:{} from {}", id, vyr::endpoint_text(local));
  // A greeting the queue refuses is dropped; the connection goes on.
  [[maybe_unused]] const auto queued = vyr::client::send(*connection.sender, connect_payload());
  co_return;
}

asio::awaitable<void> AgentHandler::spare_hook(std::uint64_t, std::shared_ptr<vyr::Session>, vyr::ConnectionHandle) {
  co_return;
}

asio::awaitable<void> AgentHandler::on_close(std::uint64_t id, std::shared_ptr<vyr::Session>, bool,
                                             vyr::Endpoint address) {
  vyr::log_target(kGameNetTarget).info("close server connection:{} from {}", id, vyr::endpoint_text(address));
  co_return;
}

asio::awaitable<void> AgentHandler::on_tick(std::uint64_t, std::shared_ptr<vyr::Session>, vyr::ConnectionHandle,
                                            vyr::Endpoint) {
  co_return;
}

// The payload goes back as it came; neither the header nor the connection is looked at.
asio::awaitable<std::optional<vyr::Bytes>> AgentHandler::on_message(std::uint64_t, const vyr::MSGROOT&,
                                                                    vyr::ConnectionHandle, vyr::Bytes payload) {
  co_return payload;
}

asio::awaitable<std::optional<vyr::Bytes>> AgentHandler::on_send(std::uint64_t, std::shared_ptr<vyr::Session>,
                                                                 vyr::Endpoint, vyr::Bytes frame) {
  co_return frame;
}

asio::awaitable<void> AgentHandler::on_sent(std::uint64_t, std::shared_ptr<vyr::Session>, vyr::Endpoint,
                                            const vyr::Bytes&) {
  co_return;
}

// All four result Protocols share one entry function, so an answer is handled alike whichever
// action it belongs to. A new result Protocol is bound by adding it to kResultProtocols.
vyr::CommandTable bind_agent_commands() {
  const auto result_entry = std::make_shared<const vyr::SubCommand>(msgproc_server_varnex_result_entry);
  std::vector<std::pair<std::uint8_t, vyr::SubCommandFn>> results;
  for (auto protocol : kResultProtocols) results.emplace_back(protocol, result_entry);
  auto server = std::make_shared<MsgServer>(vyr::bind_sub_command(std::move(results)));
  return vyr::bind_command({{kAgentCategory, std::move(server)}});
}

// Exceptions thrown during set-up are logged here, so the caller's start-up goes on without the
// link.
void start_agent_link(asio::any_io_executor executor, std::string_view agent_server) {
  try {
    auto hooks = std::make_shared<AgentHandler>();
    AgentSessionFactory sessions;
    auto commands = bind_agent_commands();
    const auto address = vyr::parse_socket_address(agent_server);
    // Returns before a client id is taken or a client is made, so AGENT_CLIENT stays empty.
    if (!address) return;
    const auto id = vyr::next_client_id();
    auto client = std::make_shared<vyr::AgentClient>(std::string(agent_server), std::move(hooks),
                                                     sessions.create(id, *address), std::move(commands), id,
                                                     /*reconnect=*/true);
    // Must come before the next line, which moves client away; in the other order the loop would
    // be given an empty pointer.
    asio::co_spawn(executor, vyr::client::connect_loop(client), asio::detached);
    AGENT_CLIENT.set(std::move(client));
  } catch (const std::exception& e) {
    vyr::log_target(kGameNetTarget).error("start agent link failed:{}", e.what());
  }
}

// The log provider is set first, so that lines written while the link starts already go through
// the service's logging.
void start_agent_link(std::string_view agent_server) {
  vyr::set_log_target_provider(&portico::log_target);
  start_agent_link(portico::runtime().io().get_executor(), agent_server);
}

}  // namespace portico::gameNet
