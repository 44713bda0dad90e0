/*
 * Checks an order from query parameters alone, whichever verb is used. Unreadable parameters
 * return an AppError for pay_frame to answer; after that the handler writes its own Base64 JSON
 * reply and returns nothing. The order is looked up, its player compared, and a paid order moved
 * to complete before the success reply.
 */
#include "handler/order_check.h"

#include "handler/handler_texts.h"
#include "handler/params.h"
#include "json_text.h"
#include "model/pay_order_store.h"

namespace portico::handler {

boost::asio::awaitable<std::optional<AppError>> handler_payorder_check(Exchange& ex) {
  std::string_view query = target_query(ex.request.target());
  auto orderid = first_value(query, "orderid");
  auto account = first_value(query, "account");
  auto playerid_text = first_value(query, "playerid");
  auto platform = first_value(query, "platform");
  if (!orderid || !account || !playerid_text || !platform) co_return AppError::parse_deserialize();
  auto playerid = parse_int<std::int32_t>(*playerid_text);
  if (!playerid) co_return AppError::parse_deserialize();

  auto order = co_await model::find_pay_order(*orderid);
  // Another player's order is answered as an unknown one.
  if (!order || order.value().PlayerId != *playerid) {
    reply_json_base64(ex, kCheckFailed);
    co_return std::nullopt;
  }
  if (order.value().status == model::kOrderStatusPaid)
    (void)co_await model::update_pay_order(*orderid, model::kOrderStatusComplete);
  // Three parts separated by spaces, with a fixed 0 in the middle: PayCode 6 and OrderID "A1" give
  // "6 0 A1".
  std::string data = std::to_string(order.value().PayCode) + " 0 " + order.value().OrderID;
  write_json_base64(ex, "{\"result\":true,\"platform\":" + json_quote(*platform) + ",\"data\":" + json_quote(data) + "}");
  co_return std::nullopt;
}

}  // namespace portico::handler
