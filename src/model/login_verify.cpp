#include "model/login_verify.h"

#include "blocking_call.h"
#include "model/account_register.h"
#include "model/call_gate.h"
#include "model/login_log.h"
#include "model/mongo_client.h"
#include "model/sql_pool.h"
#include "runtime.h"

namespace portico::model {
namespace {

// The check of verify_account_login, blocking: the pooled connection goes back before it
// returns.
Status check_blocking(const std::string& account, const std::string& password) {
  auto connection = USER_DB_POOL->get();
  if (!connection) return to_error(connection.error());
  const SqlParams params{SqlParam(account), SqlParam(password)};
  auto rows = connection.value().query(kLoginCredentialQuery, params);
  if (!rows) return to_error(rows.error());
  if (rows.value().empty()) return count_failed_login(LOGIN_FAIL_CACHE(), account);
  LOGIN_FAIL_CACHE().remove(account);
  return ok_status();
}

}  // namespace

Error count_failed_login(LoginFailCache& cache, const std::string& account) {
  std::optional<std::int32_t> count = cache.get(account);
  if (count && *count >= kLoginFailLimit) return Error{kLoginTooMany};
  cache.insert(account, count ? *count + 1 : 1);
  return Error{kLoginWrong};
}

boost::asio::awaitable<Status> verify_account_login(std::string account, std::string password, std::string ip) {
  auto check = [account, password = std::move(password)] { return check_blocking(account, password); };
  auto checked = co_await run_gated(SQL_GATE, runtime().blocking(), std::move(check));
  if (!checked) co_return checked;
  co_await insert_login_log(account, ip);
  co_return ok_status();
}

boost::asio::awaitable<LoginOutcome> login_account(std::string account, std::string password,
                                                   std::string deviceId, std::string ip, std::string channel) {
  struct Login {
    std::string account, password, deviceId, ip, channel;
    // The login log and then the record over one client: the log's insert goes unanswered
    // and the record's first step waits for both.
    Result<AccountTable> record() const {
      const MongoLease lease = MONGO_CLIENT.get()->lease();
      send_login_log(lease, account, ip);
      return login_account_record(lease, account, password, deviceId, ip, channel);
    }
  };
  auto login = std::make_shared<const Login>(
      Login{std::move(account), std::move(password), std::move(deviceId), std::move(ip), std::move(channel)});
  auto sql_slot = co_await SQL_GATE.enter();
  if (!sql_slot)
    co_return LoginOutcome{to_error(SqlError{SqlErrorKind::PoolTimeout, SQL_GATE.busy_text()}), std::nullopt};
  // Each slot is held only for its own database's steps, so that one database that stops
  // answering takes none of the other's; the MongoDB steps join the job when a slot is free.
  auto job = [login, sql_slot = std::move(sql_slot)]() mutable {
    LoginOutcome outcome{check_blocking(login->account, login->password), std::nullopt};
    sql_slot.reset();
    if (!outcome.verified) return outcome;
    if (auto mongo_slot = MONGO_GATE.try_enter()) outcome.account.emplace(login->record());
    return outcome;
  };
  LoginOutcome outcome = co_await run_blocking(runtime().blocking(), std::move(job));
  if (!outcome.verified || outcome.account) co_return outcome;
  auto mongo_slot = co_await MONGO_GATE.enter();
  if (!mongo_slot) {
    outcome.account.emplace(Error{MONGO_GATE.busy_text(), ErrorCode::Database});
    co_return outcome;
  }
  auto record = [login] { return login->record(); };
  outcome.account.emplace(co_await run_blocking(runtime().blocking(), std::move(record)));
  co_return outcome;
}

}  // namespace portico::model
