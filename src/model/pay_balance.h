// The pay order's statements on the game's account table chr_log_info (user database):
// the balance check, the in-game check of LoginTable, and the conditional debit. Awaitable
// from any request task; each holds a pooled connection only while it runs.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "result.h"

namespace portico::model {

inline constexpr const char* kNoChrRow = "支付失败，账户不存在！";
inline constexpr const char* kLowGold = "支付失败，账户泡点余额不足！";
inline constexpr const char* kLowYuanbao = "支付失败，账户元宝余额不足！";

// The account's propid once the chosen balance (webgold when `gold`, else webyuanbao)
// covers `point`; "支付失败，账户不存在！" without a row, the low-balance text otherwise, or
// the database failure (ErrorCode::Database).
boost::asio::awaitable<Result<std::int32_t>> check_pay_balance(std::string acc, bool gold, std::int32_t point);

// Whether the account has a LoginTable row (the player is in the game).
boost::asio::awaitable<Result<bool>> check_login_table(std::string acc);

// Takes `point` from the chosen balance only while it covers it: true when exactly one row
// changed, false when none did. A failure is ErrorCode::Unconfirmed when the debit may have
// run (its answer was lost), ErrorCode::Database when it certainly did not.
boost::asio::awaitable<Result<bool>> debit_pay_balance(std::string acc, bool gold, std::int32_t point);

}  // namespace portico::model
