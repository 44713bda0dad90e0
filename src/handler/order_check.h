// The order check of the payment front, GET/POST /PaymentOnce.aspx and
// /PayOrder/PaymentOnce.aspx: tells whether an order of the named player exists and
// acknowledges a paid order (status 2 becomes 0). One request task on any worker thread.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <optional>

#include "handler/mod.h"

namespace portico::handler {

boost::asio::awaitable<std::optional<AppError>> handler_payorder_check(Exchange& ex);

}  // namespace portico::handler
