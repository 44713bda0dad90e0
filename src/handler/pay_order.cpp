#include "handler/pay_order.h"

#include <strings.h>

#include <charconv>
#include <chrono>

#include "gameConfig/game_config.h"
#include "gameNet/agent_action.h"
#include "handler/params.h"
#include "handler/sign.h"
#include "logging.h"
#include "model/account_register.h"
#include "model/mongo.h"
#include "model/pay_order_store.h"
#include "model/row_reader.h"
#include "model/sql_pool.h"
#include "blocking_call.h"
#include "runtime.h"

namespace portico::handler {
namespace {

constexpr const char* kPayTarget = "portico::handler::handler_pay";
constexpr const char* kMongoTarget = "portico::model::mongo";
constexpr const char* kPaymentTarget = "portico::payment";

constexpr const char* kBadSign = "签名错误！";
constexpr const char* kStale = "请求过时，如果频繁失败，请您尝试对时！";
constexpr const char* kNoItem = "不存在的储值道具！";
constexpr const char* kWrongWay = "请不要尝试错误的购买方式！";
constexpr const char* kBadPoint = "充值点数错误！";
constexpr const char* kLongOrderId = "订单号过长！";
constexpr const char* kOrderSettled = "订单已处理，请勿重复支付！";
constexpr const char* kNoChrRow = "支付失败，账户不存在！";
constexpr const char* kLowGold = "支付失败，账户泡点余额不足！";
constexpr const char* kLowYuanbao = "支付失败，账户元宝余额不足！";
constexpr const char* kAgentFailed = "游戏服务器已离线或其他错误，请尝试主游戏离线以后，再进行充值";
constexpr const char* kPayModeGold = "pd";

constexpr const char* kBalanceQuery = "SELECT webyuanbao,webgold,propid From chr_log_info WHERE id_loginid = @p1";
constexpr const char* kLoginTableQuery = "SELECT * From LoginTable WHERE user_id = @p1";
// Debits only while the balance covers the amount; exactly one row must change.
constexpr const char* kDebitGold =
    "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold - @p1 "
    "where id_loginid = @p2 and dbo.chr_log_info.webgold >= @p1";
constexpr const char* kDebitYuanbao =
    "update dbo.chr_log_info set dbo.chr_log_info.webyuanbao = dbo.chr_log_info.webyuanbao - @p1 "
    "where id_loginid = @p2 and dbo.chr_log_info.webyuanbao >= @p1";

constexpr std::size_t kYuanbaoColumn = 0, kGoldColumn = 1, kPropidColumn = 2;
constexpr int kActionGold = 1, kActionYuanbao = 3;
constexpr std::int32_t kPaidStatus = model::kOrderStatusPaid;

// Agent failures raised before the request left the service: nothing can have been applied.
constexpr std::array<std::string_view, 3> kAgentNotSent = {"unknow action!", "agent server not connected!",
                                                           "sender disconnected..."};

struct PayOrderQuery {
  std::string orderId;
  std::int32_t datacode = 0;
  std::string name;
  std::int32_t point = 0;
  std::string type;
  std::int64_t t = 0;
  std::string sign;
};

std::optional<PayOrderQuery> read_query(std::string_view query) {
  auto pairs = parse_urlencoded(query);
  auto first = [&](std::string_view key) -> std::optional<std::string> {
    for (const auto& [k, v] : pairs)
      if (k == key) return v;
    return std::nullopt;
  };
  auto orderId = first("orderId"), datacode = first("datacode"), name = first("name"), point = first("point"),
       type = first("type"), t = first("t"), sign = first("sign");
  if (!orderId || !datacode || !name || !point || !type || !t || !sign) return std::nullopt;
  auto datacode_n = parse_i32(*datacode);
  auto point_n = parse_i32(*point);
  auto t_n = parse_i64(*t);
  if (!datacode_n || !point_n || !t_n) return std::nullopt;
  return PayOrderQuery{*orderId, *datacode_n, *name, *point_n, *type, *t_n, *sign};
}

bool sign_equal_ignoring_case(std::string_view expected, std::string_view got) {
  return expected.size() == got.size() && strncasecmp(expected.data(), got.data(), expected.size()) == 0;
}

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string rows_debug(const std::vector<model::SqlRow>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + rows[i].debug();
  return out + "]";
}

// The order and the account that it names.
struct OrderAccount {
  model::PayOrderInfo order;
  model::AccountTable account;
};

boost::asio::awaitable<Result<OrderAccount>> find_order_account(std::string order_id) {
  auto order = co_await model::find_pay_order(order_id);
  if (!order) co_return order.error();
  LOG_DEBUG(kMongoTarget, "orderData = {}", model::log_form(order.value()));
  std::string acc_real = order.value().Account;
  auto find_account = [acc_real] { return model::find_account_by_acc_real(acc_real); };
  auto account = co_await run_blocking(runtime().blocking(), std::move(find_account));
  if (!account) co_return account.error();
  if (!account.value()) co_return Error{model::kAccountMissing};
  LOG_DEBUG(kMongoTarget, "account = {}", model::log_form(*account.value()));
  co_return OrderAccount{order.take(), std::move(*account.value())};
}

// The account's propid once the chosen balance covers `point`.
boost::asio::awaitable<Result<std::int32_t>> check_pay_balance(std::string acc, bool gold, std::int32_t point) {
  auto& blocking = runtime().blocking();
  auto connection = co_await model::USER_DB_POOL->async_get(blocking);
  if (!connection) co_return Error{connection.error().text};
  model::SqlParams params{model::SqlParam(acc)};
  auto rows = co_await connection.value().async_query(blocking, kBalanceQuery, std::move(params));
  if (!rows) co_return Error{rows.error().text};
  if (rows.value().empty()) co_return Error{kNoChrRow};
  LOG_DEBUG(kPaymentTarget, "{}", rows_debug(rows.value()));
  const model::SqlRow& row = rows.value().front();
  std::int32_t propid = model::read_sql_row(row, kPropidColumn);
  if (gold && model::read_sql_row(row, kGoldColumn) < point) co_return Error{kLowGold};
  if (!gold && model::read_sql_row(row, kYuanbaoColumn) < point) co_return Error{kLowYuanbao};
  co_return propid;
}

boost::asio::awaitable<Result<bool>> check_login_table(std::string acc) {
  auto& blocking = runtime().blocking();
  auto connection = co_await model::USER_DB_POOL->async_get(blocking);
  if (!connection) co_return Error{connection.error().text};
  LOG_DEBUG(kPaymentTarget, "Check LoginTable {}", acc);
  model::SqlParams params{model::SqlParam(acc)};
  auto rows = co_await connection.value().async_query(blocking, kLoginTableQuery, std::move(params));
  if (!rows) co_return Error{rows.error().text};
  LOG_DEBUG(kPaymentTarget, "LoginTable :{}", rows_debug(rows.value()));
  co_return !rows.value().empty();
}

// True when exactly one row was debited; false when the balance did not cover it.
boost::asio::awaitable<Result<bool>> debit_pay_balance(std::string acc, bool gold, std::int32_t point) {
  auto& blocking = runtime().blocking();
  auto connection = co_await model::USER_DB_POOL->async_get(blocking);
  if (!connection) co_return Error{connection.error().text};
  model::SqlParams params{model::SqlParam(point), model::SqlParam(acc)};
  auto counts = co_await connection.value().async_execute(blocking, gold ? kDebitGold : kDebitYuanbao,
                                                          std::move(params));
  if (!counts) co_return Error{counts.error().text};
  std::int64_t changed = 0;
  for (auto n : counts.value()) changed += n;
  co_return changed == 1;
}

bool agent_not_sent(const vyr::Status& status) {
  for (auto text : kAgentNotSent)
    if (status.error().message == text) return true;
  return false;
}

}  // namespace

std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

boost::asio::awaitable<std::optional<AppError>> handler_payorder(Exchange& ex) {
  std::string_view target = ex.request.target();
  // The query holds the signed parameters: only the path goes to the log.
  LOG_DEBUG(kPayTarget, "payorder:{}", target_path(target));
  auto query = read_query(target_query(target));
  if (!query) co_return AppError::parse_deserialize();
  const PayOrderQuery& q = *query;

  LOG_DEBUG(kPayTarget, "payorder check sign");
  std::string expected = make_sign(q.orderId + std::to_string(q.datacode) + q.name + std::to_string(q.point) +
                                   q.type + std::to_string(q.t));
  if (!sign_equal_ignoring_case(expected, q.sign)) {
    reply_text(ex, "-1", false, kBadSign);
    co_return std::nullopt;
  }
  std::int64_t now = now_seconds();
  std::int64_t earliest = now - kPayTimeWindowSeconds;
  LOG_DEBUG(kPayTarget, "payorder check order time now:{} need:{}", earliest, q.t);
  if (q.t < earliest || q.t > now + kPayTimeWindowSeconds) {
    reply_text(ex, "-1", false, kStale);
    co_return std::nullopt;
  }
  if (q.point <= 0) {
    reply_text(ex, "-1", false, kBadPoint);
    co_return std::nullopt;
  }
  if (q.orderId.size() > kPayOrderIdMaxBytes) {
    reply_text(ex, "-1", false, kLongOrderId);
    co_return std::nullopt;
  }
  LOG_DEBUG(kPayTarget, "payorder check order find rechange");
  const gameconfig::RechangeCfgInfo* item = gameconfig::find_rechange(q.datacode);
  if (item == nullptr) {
    reply_text(ex, "-1", false, kNoItem);
    co_return std::nullopt;
  }
  LOG_DEBUG(kPayTarget, "payorder check order datum_type");
  if (!gameconfig::check_datum_type(*item, q.type)) {
    reply_text(ex, "-1", false, kWrongWay);
    co_return std::nullopt;
  }

  LOG_DEBUG(kPayTarget, "payorder check order read order");
  auto found = co_await find_order_account(q.orderId);
  if (!found) co_return AppError::general(found.error().text);
  const std::string& acc = found.value().account.acc;
  LOG_DEBUG(kPayTarget, "payorder check order order_status");
  std::int32_t status = found.value().order.status;
  if (status == model::kOrderStatusComplete || status == kPaidStatus) {
    reply_text(ex, "-1", false, kOrderSettled);
    co_return std::nullopt;
  }

  const bool gold = q.type == kPayModeGold;
  auto propid = co_await check_pay_balance(acc, gold, q.point);
  if (!propid) {
    reply_text(ex, "-1", false, propid.error().text);
    co_return std::nullopt;
  }
  auto in_game = co_await check_login_table(acc);
  if (!in_game) co_return AppError::general(in_game.error().text);

  auto claimed = co_await model::claim_pay_order(q.orderId);
  if (!claimed) co_return AppError::general(claimed.error().text);
  if (!claimed.value()) {
    reply_text(ex, "-1", false, kOrderSettled);
    co_return std::nullopt;
  }

  if (in_game.value()) {
    auto sent = co_await gameNet::agent_action(q.orderId, static_cast<std::uint32_t>(propid.value()),
                                               gold ? kActionGold : kActionYuanbao, q.point);
    if (!sent) {
      // A request that left the service may still be applied by the game: its claim stays.
      if (agent_not_sent(sent)) (void)co_await model::release_pay_order(q.orderId);
      reply_text(ex, "-4", false, kAgentFailed);
      co_return std::nullopt;
    }
  } else {
    auto debited = co_await debit_pay_balance(acc, gold, q.point);
    if (!debited || !debited.value()) (void)co_await model::release_pay_order(q.orderId);
    if (!debited) co_return AppError::general(debited.error().text);
    if (!debited.value()) {
      reply_text(ex, "-1", false, gold ? kLowGold : kLowYuanbao);
      co_return std::nullopt;
    }
  }

  auto updated = co_await model::update_pay_order(found.value().order.OrderID, kPaidStatus);
  if (!updated) co_return AppError::general(updated.error().text);
  if (!updated.value()) co_return AppError::general(model::kOrderNotFound);
  reply_text(ex, "0", true, "OK");
  co_return std::nullopt;
}

}  // namespace portico::handler
