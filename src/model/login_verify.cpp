#include "model/login_verify.h"

#include "model/login_log.h"
#include "model/sql_pool.h"
#include "runtime.h"

namespace portico::model {

Error count_failed_login(LoginFailCache& cache, const std::string& account) {
  std::optional<std::int32_t> count = cache.get(account);
  if (count && *count >= kLoginFailLimit) return Error{kLoginTooMany};
  cache.insert(account, count ? *count + 1 : 1);
  return Error{kLoginWrong};
}

boost::asio::awaitable<Status> verify_account_login(std::string account, std::string password, std::string ip) {
  auto& blocking = runtime().blocking();
  auto connection = co_await USER_DB_POOL->async_get(blocking);
  if (!connection) co_return to_error(connection.error());
  SqlParams params{SqlParam(account), SqlParam(password)};
  auto rows = co_await connection.value().async_query(blocking, kLoginCredentialQuery, std::move(params));
  if (!rows) co_return to_error(rows.error());
  if (rows.value().empty()) co_return count_failed_login(LOGIN_FAIL_CACHE(), account);
  LOGIN_FAIL_CACHE().remove(account);
  co_await insert_login_log(account, ip);
  co_return ok_status();
}

}  // namespace portico::model
