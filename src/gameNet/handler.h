// The service's agent command: MsgServer routes Category 84 by Protocol, and
// msgproc_server_varnex_result records the agent server's answers in
// TASK_TABLE. Called from the connection's process task on any worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>  // before awaitable.hpp, which uses std::exchange

#include <boost/asio/awaitable.hpp>

#include "vyrProto/src/handler.h"

namespace portico::gameNet {

class MsgServer : public vyr::CommandHandler {
 public:
  explicit MsgServer(vyr::SubCommandTable sub_commands) : sub_commands_(std::move(sub_commands)) {}

  // Logs the header and runs the sub-command bound to its Protocol; an
  // unbound Protocol succeeds without effect.
  boost::asio::awaitable<vyr::Status> handle(std::shared_ptr<vyr::Session> session, std::uint64_t id,
                                             vyr::ConnectionHandle connection, const vyr::MSGROOT& header,
                                             const vyr::Bytes& payload) override;

 private:
  const vyr::SubCommandTable sub_commands_;
};

// Decodes a MSG_VARNEX_RESULT payload (cut or zero-filled to the record's
// size). res 1: the task under the echoed name, if any, becomes done "Ok".
// Any other res: logs the failure text and changes nothing. Never fails.
vyr::Status msgproc_server_varnex_result(const vyr::Bytes& payload);

// The sub-command form of msgproc_server_varnex_result.
boost::asio::awaitable<vyr::Status> msgproc_server_varnex_result_entry(std::shared_ptr<vyr::Session> session,
                                                                       std::uint64_t id,
                                                                       vyr::ConnectionHandle connection,
                                                                       const vyr::MSGROOT& header,
                                                                       const vyr::Bytes& payload);

}  // namespace portico::gameNet
