// The service's own account records in "AccountDB5": an account's registration on its
// first accepted login (AccountTable + RegisterLog) and the refresh of its random key and
// login times on every later one. Awaitable from any request task.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "model/mongo_client.h"
#include "model/records.h"
#include "result.h"

namespace portico::model {

inline constexpr const char* kAccountExists = "账号已存在";
inline constexpr const char* kAccountMissing = "账号不存在!";
// Random keys are reduced modulo 2^31 - 1, so they lie in 0 .. 2147483646.
inline constexpr std::uint32_t kRandkeyModulus = 2147483647u;

// A uniformly random key from the system's secure generator, reduced by kRandkeyModulus.
std::uint32_t draw_randkey();
// A random version-4 UUID as 32 lowercase hex digits without hyphens.
std::string make_acc_real();

// Creates the AccountTable record of `acc` (the password stored only as its salted hash)
// and its RegisterLog. Fails with "账号已存在" and ErrorCode::Duplicate when a record with
// that exact `acc` exists (also when a concurrent registration stored it first: the unique
// index on "acc", made on the first call, refuses the second), or with the client's error
// (ErrorCode::Database; a RegisterLog failure leaves the account record).
boost::asio::awaitable<Result<AccountTable>> register_account(std::string acc, std::string pwd,
                                                              std::string deviceId, std::string ip,
                                                              std::string channel);

// The login refresh of an existing record: new randkey, lasttime and lastLoginTime, the
// form's deviceId and `ip` stored. Yields the found record with the three new values;
// "账号不存在!" when there is no record, or the client's error.
boost::asio::awaitable<Result<AccountTable>> update_account_login(std::string acc, std::string deviceId,
                                                                  std::string ip);

// The account record of an accepted login, blocking (call it on the blocking pool through
// MONGO_GATE): update_account_login's refresh as one find-and-update, or, when there is no
// record yet, register_account's registration; a registration that a concurrent first
// login beat refreshes the record that one stored. Every step goes over `lease`'s client,
// after what the caller sent on it. Yields the record as those two do, or the first failure.
Result<AccountTable> login_account_record(const MongoLease& lease, const std::string& acc, const std::string& pwd,
                                          const std::string& deviceId, const std::string& ip,
                                          const std::string& channel);

}  // namespace portico::model
