/*
 * Pays an order in a fixed sequence: check the signed query, load the order and its account, check
 * the balance, claim the order, move the money, mark the order paid. Requests refused by these
 * checks get a coded reply written here, while unreadable parameters and failed store calls return
 * an AppError for pay_frame. The claim in the order store is what keeps two requests from paying
 * the same order, so it has to precede both ways of taking money. After a failed payment it is
 * released only when the money certainly did not move.
 */
#include "handler/pay_order.h"

#include <chrono>

#include "gameConfig/game_config.h"
#include "gameNet/agent_action.h"
#include "handler/handler_texts.h"
#include "handler/params.h"
#include "handler/sign.h"
#include "logging.h"
#include "model/account_register.h"
#include "model/call_gate.h"
#include "model/mongo.h"
#include "model/pay_balance.h"
#include "model/pay_order_store.h"

namespace portico::handler {
namespace {


constexpr const char* kBadSign = "签名错误！";
constexpr const char* kStale = "请求过时，如果频繁失败，请您尝试对时！";
constexpr const char* kNoItem = "不存在的储值道具！";
constexpr const char* kWrongWay = "请不要尝试错误的购买方式！";
constexpr const char* kBadPoint = "充值点数错误！";
constexpr const char* kLongOrderId = "订单号过长！";
constexpr const char* kOrderSettled = "订单已处理，请勿重复支付！";
constexpr const char* kAgentFailed = "游戏服务器已离线或其他错误，请尝试主游戏离线以后，再进行充值";
constexpr const char* kPayModeGold = "pd";

constexpr int kActionGold = 1, kActionYuanbao = 3;
constexpr std::int32_t kPaidStatus = model::kOrderStatusPaid;

struct PayOrderQuery {
  std::string orderId;
  std::int32_t datacode = 0;
  std::string name;
  std::int32_t point = 0;
  std::string type;
  std::int64_t t = 0;
  std::string sign;
  // The list is static because the returned span only points at it. read_params looks up each key
  // listed here, so a request that lacks one of them is refused as a whole.
  static std::span<const model::Field<PayOrderQuery>> fields() {
    using F = model::Field<PayOrderQuery>;
    static const F list[] = {F{"orderId", &PayOrderQuery::orderId}, F{"datacode", &PayOrderQuery::datacode},
                             F{"name", &PayOrderQuery::name},       F{"point", &PayOrderQuery::point},
                             F{"type", &PayOrderQuery::type},       F{"t", &PayOrderQuery::t},
                             F{"sign", &PayOrderQuery::sign, true}};
    return list;
  }
};

// Wall-clock seconds since the Unix epoch, the scale on which the request's t is compared.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The order and the account that it names.
struct OrderAccount {
  model::PayOrderInfo order;
  model::AccountTable account;
};

// Fails with the store's error when either lookup fails, and with kAccountMissing when the account
// lookup succeeds but finds nothing. The order id is taken by value so that the coroutine frame
// owns it across the awaits.
boost::asio::awaitable<Result<OrderAccount>> find_order_account(std::string order_id) {
  auto order = co_await model::find_pay_order(order_id);
  if (!order) co_return order.error();
  LOG_DEBUG(model::kMongoTarget, "orderData = {}", model::log_form(order.value()));
  std::string acc_real = order.value().Account;
  auto call = [acc_real] { return model::find_account_by_acc_real(acc_real); };
  auto account = co_await model::run_mongo(std::move(call));
  if (!account) co_return account.error();
  if (!account.value()) co_return Error{model::kAccountMissing};
  LOG_DEBUG(model::kMongoTarget, "account = {}", model::log_form(*account.value()));
  // The order is moved out here, so anything that reads it, such as the log line above, has to
  // come earlier.
  co_return OrderAccount{order.take(), std::move(*account.value())};
}

// Gives the order's claim back. A failure leaves it claimed, which cannot pay it twice;
// the operator frees it.
boost::asio::awaitable<void> release_claim(std::string order_id) {
  auto released = co_await model::release_pay_order(order_id);
  if (!released)
    LOG_ERROR(kPaymentTarget, "pay order {} stays claimed: the claim could not be given back: {}", order_id,
              released.error().text);
}

}  // namespace

boost::asio::awaitable<std::optional<AppError>> handler_payorder(Exchange& ex) {
  std::string_view target = ex.request.target();
  // The query holds the signed parameters: only the path goes to the log.
  LOG_DEBUG(kPayTarget, "payorder:{}", target_path(target));
  auto query = read_params<PayOrderQuery>(parse_urlencoded(target_query(target)));
  if (!query) co_return AppError::parse_deserialize();
  const PayOrderQuery& q = *query;

  LOG_DEBUG(kPayTarget, "payorder check sign");
  // The values are joined in this order with no separators, and the sign itself is left out.
  // Numbers are printed back from their parsed form, so a point sent as "+10" is signed as "10".
  // Order "A1", datacode 6, name "bob", point 10, type "pd" and t 1700000000 give
  // "A16bob10pd1700000000".
  std::string expected = make_sign(q.orderId + std::to_string(q.datacode) + q.name + std::to_string(q.point) +
                                   q.type + std::to_string(q.t));
  if (!sign_matches_ignoring_case(expected, q.sign)) {
    reply_text(ex, "-1", false, kBadSign);
    co_return std::nullopt;
  }
  std::int64_t now = now_seconds();
  std::int64_t earliest = now - kPayTimeWindowSeconds;
  LOG_DEBUG(kPayTarget, "payorder check order time now:{} need:{}", earliest, q.t);
  // Both ends are inclusive: with now at 1000 and a window of 30, t passes from 970 to 1030.
  if (q.t < earliest || q.t > now + kPayTimeWindowSeconds) {
    reply_text(ex, "-1", false, kStale);
    co_return std::nullopt;
  }
  // Keeps zero and negative amounts away from the balance check, the agent action and the debit.
  if (q.point <= 0) {
    reply_text(ex, "-1", false, kBadPoint);
    co_return std::nullopt;
  }
  // Counts bytes, not characters: 32 bytes pass and 33 do not.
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
  // Goes through client_text so that an internal error's detail reaches only the log, under this
  // order's id.
  auto failed = [&](const Error& error) {
    return AppError::general(client_text(error, kPayTarget, "pay order " + q.orderId));
  };
  auto found = co_await find_order_account(q.orderId);
  if (!found) co_return failed(found.error());
  // A reference into found, used across the awaits below; found must not be moved from or
  // reassigned before the last use.
  const std::string& acc = found.value().account.acc;
  LOG_DEBUG(kPayTarget, "payorder check order order_status");
  std::int32_t status = found.value().order.status;
  // Only an early exit. The status may change after this read, so the claim below decides between
  // concurrent requests.
  if (status == model::kOrderStatusComplete || status == kPaidStatus) {
    reply_text(ex, "-1", false, kOrderSettled);
    co_return std::nullopt;
  }

  // Any type other than "pd" that passed check_datum_type is paid in yuanbao.
  const bool gold = q.type == kPayModeGold;
  auto propid = co_await model::check_pay_balance(acc, gold, q.point);
  if (!propid) {
    // A refusal meant for the client is answered with its own text; an internal failure becomes an
    // AppError.
    if (propid.error().internal()) co_return failed(propid.error());
    reply_text(ex, "-1", false, propid.error().text);
    co_return std::nullopt;
  }
  // Asked before the claim, so that a failure here leaves no claim to give back.
  auto in_game = co_await model::check_login_table(acc);
  if (!in_game) co_return failed(in_game.error());

  // From here on, each exit must either release the claim or keep it on purpose. A false value
  // means that this request did not get the claim and must not move money.
  auto claimed = co_await model::claim_pay_order(q.orderId);
  if (!claimed) co_return failed(claimed.error());
  if (!claimed.value()) {
    reply_text(ex, "-1", false, kOrderSettled);
    co_return std::nullopt;
  }

  // Exactly one side takes the money: the agent server for a player in the game, the service's own
  // debit otherwise.
  if (in_game.value()) {
    auto sent = co_await gameNet::agent_action(q.orderId, static_cast<std::uint32_t>(propid.value()),
                                               gold ? kActionGold : kActionYuanbao, q.point);
    if (!sent) {
      // A request that left the service may still be applied by the game: its claim stays.
      if (sent.error().code == ErrorCode::NotSent)
        co_await release_claim(q.orderId);
      else
        LOG_ERROR(kPaymentTarget, "pay order {} kept claimed: agent action for {} ({} {}) unconfirmed: {}",
                  q.orderId, acc, q.point, q.type, sent.error().text);
      // The client gets the same -4 whether the claim was released or kept; the error log records
      // the kept one.
      reply_text(ex, "-4", false, kAgentFailed);
      co_return std::nullopt;
    }
  } else {
    // Three outcomes: an error, false when the balance was too low to debit, and true when the
    // money was taken.
    auto debited = co_await model::debit_pay_balance(acc, gold, q.point);
    // The claim goes back only when the debit certainly did not run; a debit whose answer
    // was lost may have taken the money, so the order stays claimed for the operator.
    const bool unconfirmed = !debited && debited.error().code == ErrorCode::Unconfirmed;
    if (unconfirmed)
      LOG_ERROR(kPaymentTarget, "pay order {} kept claimed: debit of {} {} from {} unconfirmed, check the balance",
                q.orderId, q.point, q.type, acc);
    else if (!debited || !debited.value())
      co_await release_claim(q.orderId);
    if (!debited) co_return failed(debited.error());
    if (!debited.value()) {
      reply_text(ex, "-1", false, gold ? model::kLowGold : model::kLowYuanbao);
      co_return std::nullopt;
    }
  }

  // The money has moved by now, so a failure from here on leaves the claim in place; releasing it
  // would let the order be paid a second time.
  auto updated = co_await model::update_pay_order(found.value().order.OrderID, kPaidStatus);
  if (!updated) co_return failed(updated.error());
  if (!updated.value()) co_return AppError::general(model::kOrderNotFound);
  reply_text(ex, "0", true, "OK");
  co_return std::nullopt;
}

}  // namespace portico::handler
