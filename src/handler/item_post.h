// The item posting, GET/POST /PostItem.aspx and POST /PayOrder/PostItem.aspx: redeems an
// exchange code once, for the account it belongs to, into a pay value, web gold or an item.
// One request task on any worker thread.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <optional>

#include "handler/mod.h"

namespace portico::handler {

boost::asio::awaitable<std::optional<AppError>> handler_post_item(Exchange& ex);

}  // namespace portico::handler
