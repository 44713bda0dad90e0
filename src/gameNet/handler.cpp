/*
 * Receives the agent server's answers and turns a success into a finished task. MsgServer picks
 * the sub-command by the header's Protocol; the result entry passes the payload on to
 * msgproc_server_varnex_result, which updates the record that send_message_and_wait is polling in
 * TASK_TABLE.
 */
#include "gameNet/handler.h"

#include "gameNet/log_targets.h"
#include "gameNet/proto.h"
#include "gameNet/task_table.h"
#include "vyrProto/src/logging.h"

namespace portico::gameNet {

boost::asio::awaitable<vyr::Status> MsgServer::handle(std::shared_ptr<vyr::Session> session, std::uint64_t id,
                                                      vyr::ConnectionHandle connection, const vyr::MSGROOT& header,
                                                      const vyr::Bytes& payload) {
  vyr::log_target(kGameNetHandlerTarget)
      .info("now process MsgServer command uuid={} header={}", id, header.debug());
  auto sub_command = vyr::find_sub_command(sub_commands_, header.Protocol);
  if (!sub_command) co_return vyr::Status::ok();
  co_return co_await (*sub_command)(std::move(session), id, std::move(connection), header, payload);
}

vyr::Status msgproc_server_varnex_result(const vyr::Bytes& payload) {
  auto& log = vyr::log_target(kGameNetHandlerTarget);
  log.debug("msgproc_server_varnex_result");
  // Cut first, then padded, so a payload of any length, even an empty one, gives exactly 316
  // bytes: 310 bytes gain six zeros, 400 lose the last 84.
  vyr::Bytes record(payload.begin(), payload.begin() + std::min(payload.size(), kResultRecordSize));
  record.resize(kResultRecordSize, 0);
  auto read = MSG_VARNEX_RESULT::read(record);
  if (!read) return vyr::Status::ok();  // cannot happen: the copy is longer than the record
  const auto& result = read.value();
  log.debug("msgproc_server_varnex_result {}", result.debug());

  // The task stays not done, so its waiter goes on polling until it times out.
  if (result.res != kResultSuccess) {
    log.warn("msgproc_server_varnex_result errorMsg:{}", text_from_raw(result.errorRaw));
    return vyr::Status::ok();
  }
  const auto key = text_from_raw(result.userNameRaw);
  // An answer whose name has no task adds nothing to the table. Otherwise a new record takes the
  // old one's place, since records are const, and propid is carried over.
  if (auto task = find_task(key)) {
    TASK_TABLE().insert(key, std::make_shared<const AgentTask>(AgentTask{task->propid, true, kStatusOk}));
  }
  log.debug("msgproc_server_varnex_result Finished");
  return vyr::Status::ok();
}

boost::asio::awaitable<vyr::Status> msgproc_server_varnex_result_entry(std::shared_ptr<vyr::Session>, std::uint64_t,
                                                                       vyr::ConnectionHandle, const vyr::MSGROOT&,
                                                                       const vyr::Bytes& payload) {
  co_return msgproc_server_varnex_result(payload);
}

}  // namespace portico::gameNet
