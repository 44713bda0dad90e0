// Exchange codes of "PlayerDB_ZRQ5"."exchange" and their deliveries into the game's SQL
// Server tables: the account's propid, the one-time claim of a code, and the three
// deliveries (pay value, web gold, item). Awaitable from any request task; each delivery
// holds its pooled connections only while it runs. Each delivery's writes take effect
// together or not at all; a failed one says by its code whether anything may have been
// written (ErrorCode::Unconfirmed) or certainly nothing was (any other code).
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "model/records.h"
#include "result.h"

namespace portico::model {

inline constexpr const char* kExchangeNotFound = "兑换码不存在!";
inline constexpr const char* kNoAccountRow = "账号不存！";
inline constexpr const char* kNoAccountPropid = "发送失败，账户不存在！";
inline constexpr std::int32_t kExchangeDelivered = 0;
inline constexpr std::int32_t kItemTypePayValue = 110;
inline constexpr std::int32_t kItemTypeWebgold = 112;

// The code's record; "兑换码不存在!" when there is none, or the client's error.
boost::asio::awaitable<Result<ExchangeInfo>> find_exchange_code(std::string exchange_id);
// Sets the code's status to kExchangeDelivered only while it is another value: true when
// this call claimed it.
boost::asio::awaitable<Result<bool>> claim_exchange(std::string exchange_id);
// Puts `status` back after a failed delivery.
boost::asio::awaitable<Result<bool>> restore_exchange(std::string exchange_id, std::int32_t status);

// propid of the chr_log_info row of `account`: "账号不存！" without a row,
// "发送失败，账户不存在！" when it is 0, NULL or not an int.
boost::asio::awaitable<Result<std::int32_t>> lookup_propid(std::string account);

// A TB_PAYTABLE row (propid, count) and a tb_billingInfo line, in one transaction.
boost::asio::awaitable<Status> deliver_pay_value(std::string account, std::int32_t count);
// webgold + count on the account's row; "发送失败，账户不存在！" when no row changed.
boost::asio::awaitable<Status> deliver_webgold(std::string account, std::int32_t count);
// A tb_item row (propid, item, 0, count, 1) in the game database.
boost::asio::awaitable<Status> deliver_item(std::string account, std::int32_t item, std::int32_t count);

}  // namespace portico::model
