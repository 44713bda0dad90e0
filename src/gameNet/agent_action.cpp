/*
 * Runs one agent action from request to result. agent_action checks the kind and the link and
 * builds the payload; send_message_and_wait registers a task, queues the payload and polls
 * TASK_TABLE until the result handler marks that task done. The two sides meet only through the
 * table, under the task's key.
 */
#include "gameNet/agent_action.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gameNet/agent_link.h"
#include "gameNet/log_targets.h"
#include "gameNet/proto.h"
#include "gameNet/task_table.h"
#include "vyrProto/src/logging.h"

namespace portico::gameNet {

namespace asio = boost::asio;

asio::awaitable<Status> agent_action(std::string order_id, std::uint32_t propid, int kind, std::int32_t point) {
  // An unknown kind fails before a task is registered or a byte is queued.
  const auto protocol = action_protocol(kind);
  if (!protocol) co_return Error{"unknow action!", ErrorCode::NotSent};
  vyr::log_target(kGameNetTarget).debug("do agent_action protocol:{}", *protocol);

  auto client = AGENT_CLIENT.get();
  if (!client || !client->connected()) co_return Error{"agent server not connected!", ErrorCode::NotSent};

  // Built before the next line moves order_id away.
  auto request = action_payload(*protocol, order_id, propid, point);
  co_return co_await send_message_and_wait(std::move(order_id), propid, std::move(request));
}

asio::awaitable<Status> send_message_and_wait(std::string key, std::uint32_t propid, vyr::Bytes request) {
  auto& log = vyr::log_target(kGameNetTarget);
  auto client = AGENT_CLIENT.get();
  // Fetched anew, because the link may have dropped since agent_action looked, and this function
  // can also be called directly.
  auto sender = client ? client->sender() : nullptr;
  if (!sender) co_return Error{"sender disconnected...", ErrorCode::NotSent};

  // In the table before the request can leave, so an answer cannot overtake it.
  TASK_TABLE().insert(key, std::make_shared<const AgentTask>(AgentTask{propid, false, kStatusProcess}));
  log.debug("send message and wait result,started task :{}", key);
  // A refused frame is dropped; the wait below then ends in "task timeout...".
  [[maybe_unused]] const auto offered = vyr::client::send(*sender, request);
  log.debug("send message and wait result");

  asio::steady_timer pause(co_await asio::this_coro::executor);
  // The first look comes at once and the fifteenth after about 14 s; one more pause then leads to
  // the timeout.
  for (int looks = 0; looks < kWaitLooks; ++looks) {
    // Looked up again in every round: the handler stores a new record instead of changing this
    // one, so a kept pointer would never show the result.
    auto task = find_task(key);
    if (!task) co_return Error{"task not found!"};
    log.debug("task:{} status:{}", key, task->debug());
    if (task->done) {
      if (task->task_status == kStatusOk) co_return ok_status();
      co_return Error{"task error:" + task->task_status};
    }
    // The expiry must be set anew each round, or the next wait would end at once.
    pause.expires_after(kWaitPause);
    boost::system::error_code cancelled;  // a cancelled pause just ends early
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
  }
  co_return Error{"task timeout..."};
}

}  // namespace portico::gameNet
