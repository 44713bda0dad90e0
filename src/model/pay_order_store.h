// The pay order store of "PaymentDB5"."player_pay": the order read by its id, its status
// written, and the claim that lets exactly one request pay an order. Awaitable from any
// request task; the MongoDB calls run on the runtime's blocking pool.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "model/records.h"
#include "result.h"

namespace portico::model {

inline constexpr const char* kOrderNotFound = "订单不存在!";
inline constexpr std::int32_t kOrderStatusComplete = 0;
inline constexpr std::int32_t kOrderStatusInProcess = 1;
inline constexpr std::int32_t kOrderStatusPaid = 2;

// The first order whose "OrderID" is `order_id`; "订单不存在!" when none; the client's
// error for a failed find or a document that does not read as PayOrderInfo.
boost::asio::awaitable<Result<PayOrderInfo>> find_pay_order(std::string order_id);

// Sets "status", "exReward" true and "Process" true on the order. Yields whether an
// order matched; the client's error when the update fails.
boost::asio::awaitable<Result<bool>> update_pay_order(std::string order_id, std::int32_t status);

// Marks the order "Process" true only while it is not so and its status is neither paid
// nor complete: true when this call claimed it, false when it was not claimable (already
// claimed, paid or complete, or gone).
boost::asio::awaitable<Result<bool>> claim_pay_order(std::string order_id);

// Gives a claim back ("Process" false) after a payment failed before money moved.
boost::asio::awaitable<Result<bool>> release_pay_order(std::string order_id);

}  // namespace portico::model
