// The pay order of the payment front, POST /PayOrder/PayItem.aspx: a signed, timed request
// pays an order out of the account's web balance, through the agent server when the player
// is in the game and by the service's own conditional debit otherwise. An order is claimed
// before money moves, so it is paid at most once. One request task on any worker thread.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

#include "handler/mod.h"

namespace portico::handler {

// Seconds that a request's `t` may lie from the service's clock, either way.
inline constexpr std::int64_t kPayTimeWindowSeconds = 30;
// The agent action carries the order id in 32 bytes; a longer id is refused.
inline constexpr std::size_t kPayOrderIdMaxBytes = 32;

boost::asio::awaitable<std::optional<AppError>> handler_payorder(Exchange& ex);

}  // namespace portico::handler
