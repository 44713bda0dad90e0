/*
 * Redeems an exchange code in a fixed order: read the order from the query string, check the
 * count, look up the code, check that it belongs to the account, claim it, deliver. Nothing is
 * claimed or delivered until the checks have passed, and the claim precedes the delivery. Refusals
 * go back to the caller as an AppError; only success writes a reply here.
 */
#include "handler/item_post.h"

#include "handler/handler_texts.h"
#include "handler/params.h"
#include "logging.h"
#include "model/exchange_delivery.h"

namespace portico::handler {
namespace {

constexpr const char* kBadCount = "兑换数量错误!";
constexpr const char* kCodeUsed = "兑换码已使用!";
constexpr const char* kCodeNotYours = "兑换码不属于该账号!";

// The posted payId matters only in the default case; the two special types use the account and the
// count alone.
boost::asio::awaitable<Status> deliver(const model::ExchangeInfo& code, const model::GiftItemOrder& order) {
  switch (code.itemType) {
    case model::kItemTypePayValue: co_return co_await model::deliver_pay_value(order.account, order.payCount);
    case model::kItemTypeWebgold: co_return co_await model::deliver_webgold(order.account, order.payCount);
    default: co_return co_await model::deliver_item(order.account, order.payId, order.payCount);
  }
}

}  // namespace

boost::asio::awaitable<std::optional<AppError>> handler_post_item(Exchange& ex) {
  auto read = read_params<model::GiftItemOrder>(parse_urlencoded(target_query(ex.request.target())));
  if (!read) co_return AppError::parse_deserialize();
  const model::GiftItemOrder& order = *read;
  LOG_DEBUG(kPayTarget, "exchage item :{}", model::log_form(order));
  // Counts that are not positive would take from the account: refused before any statement.
  if (order.payCount <= 0) co_return AppError::general(kBadCount);

  // Captures by reference, which holds because order refers into read, and read lives in this
  // coroutine's frame until it ends.
  auto failed = [&](const Error& error) {
    return AppError::general(client_text(error, kPayTarget, "exchange " + order.exchangeId));
  };
  auto code = co_await model::find_exchange_code(order.exchangeId);
  if (!code) co_return failed(code.error());
  LOG_DEBUG(kPayTarget, "exchage order :{}", model::log_form(code.value()));
  if (code.value().status == model::kExchangeDelivered) co_return AppError::general(kCodeUsed);
  auto propid = co_await model::lookup_propid(order.account);
  if (!propid) co_return failed(propid.error());
  if (propid.value() != code.value().playerId) co_return AppError::general(kCodeNotYours);

  LOG_DEBUG(kPayTarget, "update exchage :{}", model::log_form(code.value()));
  // The status read above may be out of date by now, so the claim's own answer decides: false ends
  // the request before any delivery.
  auto claimed = co_await model::claim_exchange(order.exchangeId);
  if (!claimed) co_return failed(claimed.error());
  if (!claimed.value()) co_return AppError::general(kCodeUsed);
  auto delivered = co_await deliver(code.value(), order);
  if (!delivered) {
    // The code goes back only when the delivery certainly wrote nothing; otherwise it stays
    // used and the operator settles the delivery.
    if (delivered.error().code == ErrorCode::Unconfirmed)
      LOG_ERROR(kPaymentTarget, "exchange code {} kept used: delivery of {} x{} to {} unconfirmed, check it",
                order.exchangeId, order.payId, order.payCount, order.account);
    else if (auto restored = co_await model::restore_exchange(order.exchangeId, code.value().status); !restored)
      LOG_ERROR(kPaymentTarget, "exchange code {} kept used: its status could not be put back: {}", order.exchangeId,
                restored.error().text);
    // The client gets the delivery's error in every case, whether or not the code was put back.
    co_return failed(delivered.error());
  }
  reply_text(ex, "0", true, "ok");
  co_return std::nullopt;
}

}  // namespace portico::handler
