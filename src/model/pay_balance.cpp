/*
 * Reads and debits an account's two balances over pooled SQL connections, and looks the account up
 * in LoginTable. Each coroutine takes a connection, binds its values as parameters, awaits one
 * statement on the blocking pool and hands a failure back through to_error. The balance check
 * reserves nothing, so its answer may be out of date by the time of the debit; the debit therefore
 * repeats the condition inside its own UPDATE. Account names are taken by value because they must
 * live in the coroutine frame across the awaits.
 */
#include "model/pay_balance.h"

#include "logging.h"
#include "model/row_reader.h"
#include "model/sql_pool.h"
#include "runtime.h"

namespace portico::model {
namespace {

constexpr const char* kPaymentTarget = "portico::payment";

constexpr const char* kBalanceQuery = "SELECT webyuanbao,webgold,propid From chr_log_info WHERE id_loginid = @p1";
constexpr const char* kLoginTableQuery = "SELECT * From LoginTable WHERE user_id = @p1";
// Debits only while the balance covers the amount; exactly one row must change.
constexpr const char* kDebitGold =
    "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold - @p1 "
    "where id_loginid = @p2 and dbo.chr_log_info.webgold >= @p1";
// Test and subtraction are one statement, so concurrent debits cannot overdraw: of two debits of
// 60 against 100, the second finds 40 and changes no row.
constexpr const char* kDebitYuanbao =
    "update dbo.chr_log_info set dbo.chr_log_info.webyuanbao = dbo.chr_log_info.webyuanbao - @p1 "
    "where id_loginid = @p2 and dbo.chr_log_info.webyuanbao >= @p1";

// Positions in kBalanceQuery's select list; reordering that list means changing these too.
constexpr std::size_t kYuanbaoColumn = 0, kGoldColumn = 1, kPropidColumn = 2;

std::string rows_debug(const std::vector<SqlRow>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + rows[i].debug();
  return out + "]";
}

}  // namespace

boost::asio::awaitable<Result<std::int32_t>> check_pay_balance(std::string acc, bool gold, std::int32_t point) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return to_error(connection.error());
  SqlParams params{SqlParam(acc)};
  auto rows = co_await connection.value().async_query(blocking, kBalanceQuery, std::move(params));
  if (!rows) co_return to_error(rows.error());
  if (rows.value().empty()) co_return Error{kNoChrRow};
  LOG_DEBUG(kPaymentTarget, "{}", rows_debug(rows.value()));
  const SqlRow& row = rows.value().front();
  std::int32_t propid = read_sql_row(row, kPropidColumn);
  // Only a smaller balance is refused: with a point of 100, a balance of 100 passes and 99 does
  // not.
  if (gold && read_sql_row(row, kGoldColumn) < point) co_return Error{kLowGold};
  if (!gold && read_sql_row(row, kYuanbaoColumn) < point) co_return Error{kLowYuanbao};
  co_return propid;
}

boost::asio::awaitable<Result<bool>> check_login_table(std::string acc) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return to_error(connection.error());
  LOG_DEBUG(kPaymentTarget, "Check LoginTable {}", acc);
  SqlParams params{SqlParam(acc)};
  auto rows = co_await connection.value().async_query(blocking, kLoginTableQuery, std::move(params));
  if (!rows) co_return to_error(rows.error());
  LOG_DEBUG(kPaymentTarget, "LoginTable :{}", rows_debug(rows.value()));
  // Only the presence of a row counts; its columns are used for the debug log alone.
  co_return !rows.value().empty();
}

boost::asio::awaitable<Result<bool>> debit_pay_balance(std::string acc, bool gold, std::int32_t point) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return to_error(connection.error());
  // Bound by position: the amount is @p1, which the statement uses twice, and the account is @p2.
  SqlParams params{SqlParam(point), SqlParam(acc)};
  auto counts = co_await connection.value().async_execute(blocking, gold ? kDebitGold : kDebitYuanbao,
                                                          std::move(params));
  if (!counts) co_return to_error(counts.error());
  // Adds up the reported row counts; a sum of 0 means no row had this account with enough balance,
  // and gives false rather than an error.
  std::int64_t changed = 0;
  for (auto n : counts.value()) changed += n;
  co_return changed == 1;
}

}  // namespace portico::model
