#include "model/exchange_delivery.h"

#include "blocking_call.h"
#include "logging.h"
#include "model/conditional_update.h"
#include "model/mongo.h"
#include "model/row_reader.h"
#include "model/sql_pool.h"
#include "runtime.h"

namespace portico::model {
namespace {

constexpr const char* kMongoTarget = "portico::model::mongo";
constexpr const char* kPropidQuery = "SELECT propid From chr_log_info WHERE id_loginid = @p1";
constexpr const char* kInsertPayValue = "insert into TB_PAYTABLE(payUserIdx,payValue) values(@p1,@p2)";
constexpr const char* kInsertBilling =
    "insert into tb_billingInfo(logType,LogFrom,logTarget,LogValue) values(4,'VarnexExchage',@p1,@p2)";
constexpr const char* kAddWebgold =
    "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold + @p1 where id_loginid = @p2";
constexpr const char* kInsertItem =
    "insert into tb_item(item_shopidx,item_idx,item_position,item_durability,ITEM_PARAM) values(@p1,@p2,0,@p3,1)";

BsonDoc code_filter(const std::string& exchange_id) {
  BsonDoc f;
  bson_append_utf8(f.get(), "exchangeId", -1, exchange_id.data(), static_cast<int>(exchange_id.size()));
  return f;
}

Result<bool> set_status(const BsonDoc& filter, std::int32_t status) {
  BsonDoc set, update;
  bson_append_int32(set.get(), "status", -1, status);
  bson_append_document(update.get(), "$set", -1, set.get());
  return update_one_matched(collection_exchange().raw(), *filter, *update);
}

boost::asio::awaitable<Result<std::int32_t>> propid_on(PooledConnection& connection, const std::string& account) {
  SqlParams params{SqlParam(account)};
  auto rows = co_await connection.async_query(runtime().blocking(), kPropidQuery, std::move(params));
  if (!rows) co_return Error{rows.error().text};
  if (rows.value().empty()) co_return Error{kNoAccountRow};
  std::int32_t propid = read_sql_row(rows.value().front(), 0);
  if (propid == 0) co_return Error{kNoAccountPropid};
  co_return propid;
}

Status executed(const SqlResult<std::vector<std::int64_t>>& counts) {
  if (!counts) return Error{counts.error().text};
  return ok_status();
}

}  // namespace

boost::asio::awaitable<Result<ExchangeInfo>> find_exchange_code(std::string exchange_id) {
  LOG_DEBUG(kMongoTarget, "exchage find {}", exchange_id);
  auto find = [exchange_id]() -> Result<ExchangeInfo> {
    auto found = find_exchange(exchange_id);
    if (!found) return found.error();
    if (!found.value()) return Error{kExchangeNotFound};
    return std::move(*found.value());
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(find));
}

boost::asio::awaitable<Result<bool>> claim_exchange(std::string exchange_id) {
  auto claim = [exchange_id] {
    BsonDoc filter = code_filter(exchange_id), not_delivered;
    bson_append_int32(not_delivered.get(), "$ne", -1, kExchangeDelivered);
    bson_append_document(filter.get(), "status", -1, not_delivered.get());
    return set_status(filter, kExchangeDelivered);
  };
  co_return co_await run_blocking(runtime().blocking(), std::move(claim));
}

boost::asio::awaitable<Result<bool>> restore_exchange(std::string exchange_id, std::int32_t status) {
  auto restore = [exchange_id, status] { return set_status(code_filter(exchange_id), status); };
  co_return co_await run_blocking(runtime().blocking(), std::move(restore));
}

boost::asio::awaitable<Result<std::int32_t>> lookup_propid(std::string account) {
  auto connection = co_await USER_DB_POOL->async_get(runtime().blocking());
  if (!connection) co_return Error{connection.error().text};
  co_return co_await propid_on(connection.value(), account);
}

boost::asio::awaitable<Status> deliver_pay_value(std::string account, std::int32_t count) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return Error{connection.error().text};
  auto propid = co_await propid_on(connection.value(), account);
  if (!propid) co_return propid.error();
  SqlParams pay_params{SqlParam(propid.value()), SqlParam(count)};
  auto paid = executed(co_await connection.value().async_execute(blocking, kInsertPayValue, std::move(pay_params)));
  if (!paid) co_return paid;
  SqlParams bill_params{SqlParam(account), SqlParam(count)};
  co_return executed(co_await connection.value().async_execute(blocking, kInsertBilling, std::move(bill_params)));
}

boost::asio::awaitable<Status> deliver_webgold(std::string account, std::int32_t count) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return Error{connection.error().text};
  SqlParams params{SqlParam(count), SqlParam(account)};
  auto counts = co_await connection.value().async_execute(blocking, kAddWebgold, std::move(params));
  if (!counts) co_return Error{counts.error().text};
  std::int64_t changed = 0;
  for (auto n : counts.value()) changed += n;
  if (changed == 0) co_return Error{kNoAccountPropid};
  co_return ok_status();
}

boost::asio::awaitable<Status> deliver_item(std::string account, std::int32_t item, std::int32_t count) {
  auto& blocking = runtime().blocking();
  auto game = co_await GAME_DB_POOL->async_get(blocking);
  if (!game) co_return Error{game.error().text};
  auto user = co_await USER_DB_POOL->async_get(blocking);
  if (!user) co_return Error{user.error().text};
  auto propid = co_await propid_on(user.value(), account);
  if (!propid) co_return propid.error();
  SqlParams params{SqlParam(propid.value()), SqlParam(item), SqlParam(count)};
  co_return executed(co_await game.value().async_execute(blocking, kInsertItem, std::move(params)));
}

}  // namespace portico::model
