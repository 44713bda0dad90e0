/*
 * Finds pay orders and moves them through claim, release and settlement, running the blocking
 * MongoDB calls on the blocking pool. The Process flag marks an order as taken: a claim sets it, a
 * release clears it, and a status update sets it again together with the final fields. Only the
 * claim tests the order's current state; the other two updates match on OrderID alone, so callers
 * must hold the claim before using them. The lambdas copy the order id because they run on another
 * thread.
 */
#include "model/pay_order_store.h"

#include "blocking_call.h"
#include "model/conditional_update.h"
#include "model/mongo.h"
#include "runtime.h"

namespace portico::model {
namespace {

constexpr const char* kProcessKey = "Process";

BsonDoc order_filter(const std::string& order_id) {
  BsonDoc f;
  bson_append_utf8(f.get(), "OrderID", -1, order_id.data(), static_cast<int>(order_id.size()));
  return f;
}

Result<bool> set_on_order(const BsonDoc& filter, const BsonDoc& set) {
  BsonDoc update;
  bson_append_document(update.get(), "$set", -1, set.get());
  // The temporary collection, and the client lease inside it, lives until this full expression
  // ends, so the raw handle stays valid during the call.
  return update_one_matched(collection_player_pay().raw(), *filter, *update);
}

}  // namespace

boost::asio::awaitable<Result<PayOrderInfo>> find_pay_order(std::string order_id) {
  auto find = [order_id]() -> Result<PayOrderInfo> {
    auto found = find_player_pay(order_id);
    if (!found) return found.error();
    // A missing order becomes an error here, so a successful result always carries a record.
    if (!found.value()) return Error{kOrderNotFound};
    return std::move(*found.value());
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(find));
}

boost::asio::awaitable<Result<bool>> update_pay_order(std::string order_id, std::int32_t status) {
  auto update = [order_id, status] {
    BsonDoc set;
    bson_append_int32(set.get(), "status", -1, status);
    bson_append_bool(set.get(), "exReward", -1, true);
    bson_append_bool(set.get(), kProcessKey, -1, true);
    return set_on_order(order_filter(order_id), set);
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(update));
}

boost::asio::awaitable<Result<bool>> claim_pay_order(std::string order_id) {
  auto claim = [order_id] {
    BsonDoc filter = order_filter(order_id);
    BsonDoc not_claimed, not_settled, settled;
    // "$ne" true also matches an order that has no Process field yet, so a new order can be
    // claimed.
    bson_append_bool(not_claimed.get(), "$ne", -1, true);
    bson_append_document(filter.get(), kProcessKey, -1, not_claimed.get());
    // BSON arrays are documents keyed "0", "1" and so on, hence the literal keys.
    bson_append_int32(settled.get(), "0", -1, kOrderStatusComplete);
    bson_append_int32(settled.get(), "1", -1, kOrderStatusPaid);
    bson_append_array(not_settled.get(), "$nin", -1, settled.get());
    bson_append_document(filter.get(), "status", -1, not_settled.get());
    BsonDoc set;
    bson_append_bool(set.get(), kProcessKey, -1, true);
    // Test and set travel as one single-document update, which MongoDB applies atomically: of two
    // concurrent claims, the later no longer matches the filter.
    return set_on_order(filter, set);
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(claim));
}

boost::asio::awaitable<Result<bool>> release_pay_order(std::string order_id) {
  auto release = [order_id] {
    BsonDoc set;
    // Makes the order claimable again, unless its status is complete or paid, which the claim's
    // filter still refuses.
    bson_append_bool(set.get(), kProcessKey, -1, false);
    return set_on_order(order_filter(order_id), set);
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(release));
}

}  // namespace portico::model
