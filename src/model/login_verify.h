// Login verification: an account name and password checked against the game's account
// table chr_log_info (USER_DB_POOL), with the failed-login counter of LOGIN_FAIL_CACHE and
// the login log. Awaitable from any request task; holds one pooled connection while it runs.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "model/login_fail_cache.h"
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

}  // namespace portico::model
