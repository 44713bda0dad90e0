// The reserved platform login paths.
#include "handler/mod.h"

namespace portico::handler {

boost::asio::awaitable<void> handler_vyr_login(Exchange&) { co_return; }
boost::asio::awaitable<void> handler_pell2_login(Exchange&) { co_return; }

}  // namespace portico::handler
