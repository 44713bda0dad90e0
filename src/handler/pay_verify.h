// The pay verification, POST /PayOrder/PayVerify.aspx: answers from the order's status and
// asks the monitor server's command endpoint ("cmd=7") about every status but 0 and 1.
// Reads the order only. One request task on any worker thread.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "handler/mod.h"
#include "model/records.h"

namespace portico::handler {

// "cmd=7&playerId=<id>&payType=<PayType>&orderId=<OrderID>", the texts percent-encoded
// (everything but ASCII letters, digits and "-._~").
std::string monitor_command(const model::PayOrderInfo& order);

boost::asio::awaitable<std::optional<AppError>> handler_payorder_verify(Exchange& ex);

}  // namespace portico::handler
