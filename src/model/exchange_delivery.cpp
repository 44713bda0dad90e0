/*
 * Finds, claims and restores exchange codes in MongoDB and writes their rewards into SQL Server
 * tables. The MongoDB steps are blocking lambdas sent through run_mongo, while the SQL steps await
 * pooled connections on the runtime's blocking pool. Claim and restore share set_status and differ
 * in their filter, which decides whether a concurrent second call can still match. The claim and
 * the deliveries do not call each other: the caller claims first, then delivers, and restores the
 * old status if that fails.
 */
#include "model/exchange_delivery.h"

#include "model/call_gate.h"
#include "logging.h"
#include "model/conditional_update.h"
#include "model/mongo.h"
#include "model/row_reader.h"
#include "model/sql_pool.h"
#include "runtime.h"

namespace portico::model {
namespace {

constexpr const char* kPropidQuery = "SELECT propid From chr_log_info WHERE id_loginid = @p1";
// The pay value's two rows go in together: @p1 propid, @p2 count, @p3 account.
constexpr const char* kInsertPayValue = "insert into TB_PAYTABLE(payUserIdx,payValue) values(@p1,@p2)";
// Runs with the same parameter list as kInsertPayValue, so the numbers must stay in step with it;
// @p1 goes unused here.
constexpr const char* kInsertBilling =
    "insert into tb_billingInfo(logType,LogFrom,logTarget,LogValue) values(4,'VarnexExchage',@p3,@p2)";
// The server does the addition, so two deliveries at once both count. Here @p1 is the count and
// @p2 the account.
constexpr const char* kAddWebgold =
    "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold + @p1 where id_loginid = @p2";
constexpr const char* kInsertItem =
    "insert into tb_item(item_shopidx,item_idx,item_position,item_durability,ITEM_PARAM) values(@p1,@p2,0,@p3,1)";

BsonDoc code_filter(const std::string& exchange_id) {
  BsonDoc f;
  bson_append_utf8(f.get(), "exchangeId", -1, exchange_id.data(), static_cast<int>(exchange_id.size()));
  return f;
}

// True means the filter matched, even if the document already held this status.
Result<bool> set_status(const BsonDoc& filter, std::int32_t status) {
  BsonDoc set, update;
  bson_append_int32(set.get(), "status", -1, status);
  bson_append_document(update.get(), "$set", -1, set.get());
  return update_one_matched(collection_exchange().raw(), *filter, *update);
}

// Queries on the caller's connection, so a delivery that already holds one takes no second from
// the pool.
boost::asio::awaitable<Result<std::int32_t>> propid_on(PooledConnection& connection, const std::string& account) {
  SqlParams params{SqlParam(account)};
  auto rows = co_await connection.async_query(runtime().blocking(), kPropidQuery, std::move(params));
  if (!rows) co_return to_error(rows.error());
  if (rows.value().empty()) co_return Error{kNoAccountRow};
  std::int32_t propid = read_sql_row(rows.value().front(), 0);
  if (propid == 0) co_return Error{kNoAccountPropid};
  co_return propid;
}

Status executed(const SqlResult<std::vector<std::int64_t>>& counts) {
  if (!counts) return to_error(counts.error());
  return ok_status();
}

}  // namespace

boost::asio::awaitable<Result<ExchangeInfo>> find_exchange_code(std::string exchange_id) {
  LOG_DEBUG(kMongoTarget, "exchage find {}", exchange_id);
  // The job runs on a pool thread and keeps its own copy of the code.
  auto call = [exchange_id]() -> Result<ExchangeInfo> {
    auto found = find_exchange(exchange_id);
    if (!found) return found.error();
    if (!found.value()) return Error{kExchangeNotFound};
    return std::move(*found.value());
  };
  co_return co_await run_mongo(std::move(call));
}

boost::asio::awaitable<Result<bool>> claim_exchange(std::string exchange_id) {
  auto call = [exchange_id] {
    BsonDoc filter = code_filter(exchange_id), not_delivered;
    // Gives {"exchangeId": id, "status": {"$ne": 0}}. A code at status 1 matches and drops to 0; a
    // second claim then matches nothing and yields false. The server tests and sets in one step,
    // so two claims cannot both win.
    bson_append_int32(not_delivered.get(), "$ne", -1, kExchangeDelivered);
    bson_append_document(filter.get(), "status", -1, not_delivered.get());
    return set_status(filter, kExchangeDelivered);
  };
  co_return co_await run_mongo(std::move(call));
}

// The filter names just the code, so this overwrites whatever status is there; call it after a
// claim that yielded true.
boost::asio::awaitable<Result<bool>> restore_exchange(std::string exchange_id, std::int32_t status) {
  auto call = [exchange_id, status] { return set_status(code_filter(exchange_id), status); };
  co_return co_await run_mongo(std::move(call));
}

boost::asio::awaitable<Result<std::int32_t>> lookup_propid(std::string account) {
  auto connection = co_await USER_DB_POOL->async_get(runtime().blocking());
  if (!connection) co_return to_error(connection.error());
  co_return co_await propid_on(connection.value(), account);
}

boost::asio::awaitable<Status> deliver_pay_value(std::string account, std::int32_t count) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return to_error(connection.error());
  auto propid = co_await propid_on(connection.value(), account);
  if (!propid) co_return propid.error();
  // One list serves both statements, in the order @p1 propid, @p2 count, @p3 account.
  SqlParams params{SqlParam(propid.value()), SqlParam(count), SqlParam(account)};
  std::vector<std::string_view> rows{kInsertPayValue, kInsertBilling};
  co_return executed(
      co_await connection.value().async_execute_together(blocking, std::move(rows), std::move(params)));
}

// Needs no propid: the update addresses the row by account name, and its row count shows whether
// there was one.
boost::asio::awaitable<Status> deliver_webgold(std::string account, std::int32_t count) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return to_error(connection.error());
  SqlParams params{SqlParam(count), SqlParam(account)};
  auto counts = co_await connection.value().async_execute(blocking, kAddWebgold, std::move(params));
  if (!counts) co_return to_error(counts.error());
  std::int64_t changed = 0;
  for (auto n : counts.value()) changed += n;
  if (changed == 0) co_return Error{kNoAccountPropid};
  co_return ok_status();
}

// The propid comes from the user database and the item row goes into the game database, so one
// connection of each is held. Both are obtained and the propid is known before the insert, so an
// earlier failure leaves nothing written.
boost::asio::awaitable<Status> deliver_item(std::string account, std::int32_t item, std::int32_t count) {
  auto& blocking = runtime().blocking();
  auto game = co_await GAME_DB_POOL->async_get(blocking);
  if (!game) co_return to_error(game.error());
  auto user = co_await USER_DB_POOL->async_get(blocking);
  if (!user) co_return to_error(user.error());
  auto propid = co_await propid_on(user.value(), account);
  if (!propid) co_return propid.error();
  SqlParams params{SqlParam(propid.value()), SqlParam(item), SqlParam(count)};
  co_return executed(co_await game.value().async_execute(blocking, kInsertItem, std::move(params)));
}

}  // namespace portico::model
