/*
 * Reports on an order by asking the monitor server, but only when the stored status does not
 * already settle the answer. Unknown, completed and in-process orders are answered at once in
 * Base64 JSON; the monitor's verdict goes out as a plain coded reply. A missing orderId or a
 * failed request returns an AppError for pay_frame.
 */
#include "handler/pay_verify.h"

#include <cctype>

#include "config.h"
#include "handler/handler_texts.h"
#include "handler/params.h"
#include "httpreq.h"
#include "logging.h"
#include "model/pay_order_store.h"

namespace portico::handler {
namespace {

constexpr const char* kBadOrderParam = "订单参数错误！";
constexpr const char* kAlreadyComplete = "订单已完成，请勿多次校验！";
constexpr const char* kStillInProcess = "等待订单处理完成！";
constexpr const char* kMonitorFailed = "请求服务器失败:";
constexpr const char* kMonitorCommandPath = "/cmd";
constexpr long kMonitorOk = 200;

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned char because isalnum is undefined for negative values and the shift below
  // needs an index from 0 to 15. A space, 0x20, becomes "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

// The text fields are encoded so that an "&" or "=" inside them cannot add or change a parameter;
// the player id is a number and needs none.
std::string monitor_command(const model::PayOrderInfo& order) {
  return "cmd=7&playerId=" + std::to_string(order.PlayerId) + "&payType=" + percent_encode(order.PayType) +
         "&orderId=" + percent_encode(order.OrderID);
}

boost::asio::awaitable<std::optional<AppError>> handler_payorder_verify(Exchange& ex) {
  std::string_view target = ex.request.target();
  LOG_DEBUG(kPayTarget, "handler_payorder_verify:{}", target);
  auto order_id = first_value(target_query(target), "orderId");
  if (!order_id) co_return AppError::general(kBadOrderParam);

  auto order = co_await model::find_pay_order(*order_id);
  if (!order) {
    reply_json_base64(ex, kCheckFailed);
    co_return std::nullopt;
  }
  if (order.value().status == model::kOrderStatusComplete) {
    reply_json_base64(ex, kAlreadyComplete);
    co_return std::nullopt;
  }
  if (order.value().status == model::kOrderStatusInProcess) {
    reply_json_base64(ex, kStillInProcess);
    co_return std::nullopt;
  }
  // An order in any remaining status, paid ones included, is put to the monitor.
  std::string url = APP_CONFIG.get().monitor_server + kMonitorCommandPath;
  auto answer = co_await httpreq::http_get(url, "", monitor_command(order.value()));
  if (!answer) co_return AppError::general(answer.error().text);
  // Only status 200 counts as success; another status is answered with -1 and the monitor's
  // response text.
  if (answer.value().status == kMonitorOk) {
    reply_text(ex, "0", true, "OK");
    co_return std::nullopt;
  }
  reply_text(ex, "-1", false, kMonitorFailed + httpreq::response_text(answer.value()));
  co_return std::nullopt;
}

}  // namespace portico::handler
