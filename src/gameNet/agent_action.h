// Agent actions: one request to the agent server, then a wait until the
// result handler has marked its task done in TASK_TABLE. Runs in the calling
// request task; any number may run at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>  // before awaitable.hpp, which uses std::exchange

#include <boost/asio/awaitable.hpp>

#include "result.h"
#include "vyrProto/src/wire.h"

namespace portico::gameNet {

// Looks into TASK_TABLE at most this often, pausing after each look that
// finds the task not done.
inline constexpr int kWaitLooks = 15;
inline constexpr std::chrono::seconds kWaitPause{1};

// Sends MSG_VARNEX_ACTION of `kind` (1 to 4) for `order_id` and waits for its
// result. Fails with "unknow action!", "agent server not connected!" or
// "sender disconnected..." (code NotSent: the request never left), or with
// "task not found!", "task error:{status}" or "task timeout..." (after about
// 15 s without a success answer).
boost::asio::awaitable<Status> agent_action(std::string order_id, std::uint32_t propid, int kind,
                                            std::int32_t point);

// Registers the task under the whole key, queues the request (a refusal by the
// queue is not reported: the wait then times out) and polls TASK_TABLE.
// Fails as agent_action does from "sender disconnected..." on.
boost::asio::awaitable<Status> send_message_and_wait(std::string key, std::uint32_t propid,
                                                     vyr::Bytes request);

}  // namespace portico::gameNet
