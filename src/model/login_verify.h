// Login verification: an account name and password checked against the game's account
// table chr_log_info (USER_DB_POOL), with the failed-login counter of LOGIN_FAIL_CACHE and
// the login log; and the whole login, the check and the account record, as one blocking
// job. Awaitable from any request task; holds one pooled connection while it checks.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "model/login_fail_cache.h"
#include "model/records.h"
#include "result.h"

namespace portico::model {

inline constexpr const char* kLoginCredentialQuery =
    "SELECT * From chr_log_info WHERE id_loginid = @p1 and id_passwd = @p2";
inline constexpr const char* kLoginWrong = "账号不存在或密码错误！";
inline constexpr const char* kLoginTooMany = "尝试错误次数太多，请休息一下!";
// Wrong passwords answered kLoginWrong before kLoginTooMany takes over.
inline constexpr std::int32_t kLoginFailLimit = 6;

// Counts one wrong password of `account` in `cache` and returns the error to answer:
// kLoginTooMany once the count has reached kLoginFailLimit (the count then stays as it
// is), kLoginWrong otherwise.
Error count_failed_login(LoginFailCache& cache, const std::string& account);

// Success when a chr_log_info row has this account and password (the counter entry is
// then removed and the login log written); kLoginWrong / kLoginTooMany for a wrong pair;
// the pool's or the SQL client's own error (counter untouched, nothing logged).
boost::asio::awaitable<Status> verify_account_login(std::string account, std::string password, std::string ip);

// What a whole login came to: the check, then, when it passed, the account record.
struct LoginOutcome {
  Status verified;
  std::optional<Result<AccountTable>> account;
};

// verify_account_login followed by login_account_record (the record refreshed, or
// registered on the account's first login), run as one job on the blocking pool. The job
// starts once SQL_GATE lets it in (a refusal fails the check as the pool's time-out does)
// and takes a free MONGO_GATE slot for its MongoDB steps; when none is free they run as a
// second job once the gate lets them in (a refusal skips the login log and fails the
// record as the gate's database failure).
boost::asio::awaitable<LoginOutcome> login_account(std::string account, std::string password,
                                                   std::string deviceId, std::string ip, std::string channel);

}  // namespace portico::model
