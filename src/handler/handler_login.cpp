// Channel check and the reserved account paths.
#include "gameConfig/game_config.h"
#include "handler/mod.h"
#include "handler/params.h"

namespace portico::handler {
namespace {
constexpr const char* kBadParameter = "参数非法";
constexpr const char* kUnknownChannel = "该渠道号不存在";
constexpr const char* kKnownChannel = "该渠道号已存在";
}  // namespace

boost::asio::awaitable<void> handler_channel_ctrl(Exchange& ex) {
  auto channel = first_value(target_query(ex.request.target()), "channel");
  if (!channel) {
    (void)reply_text(ex, "-1", false, kBadParameter);
    co_return;
  }
  // Parsed only as a check; the lookup below still uses the original text.
  if (!parse_int<std::int32_t>(*channel)) {
    (void)reply_text(ex, "-2", false, kBadParameter);
    co_return;
  }
  // A known channel shares the code "-2" with a malformed number, so only the text tells the two
  // apart.
  if (gameconfig::find_channel(*channel)) {
    (void)reply_text(ex, "-2", false, kKnownChannel);
    co_return;
  }
  (void)reply_text(ex, "-3", false, kUnknownChannel);
}

// This and the two handlers after it complete at once and write nothing to the exchange.
boost::asio::awaitable<void> handler_new_login(Exchange&) { co_return; }
boost::asio::awaitable<void> handler_new_register_Acc(Exchange&) { co_return; }
boost::asio::awaitable<void> handler_auto_register(Exchange&) { co_return; }

}  // namespace portico::handler
