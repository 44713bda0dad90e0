/*
 * Supplies the field lists that drive read_record, append_record and log_form for each record
 * type. A list's order is the order in which fields are written and logged, and it decides which
 * missing field is reported first. A struct member left out of its list is neither read nor
 * written, and a stored key left out of it, such as the order's "Process", is skipped on reading.
 */
#include "model/records.h"

namespace portico::model {

// Variadic because the field list itself contains commas. The array is a function-local static, so
// the returned span stays valid after the call and can be shared between threads.
#define PORTICO_FIELDS(R, ...)                                     \
  std::span<const Field<R>> R::fields() {                          \
    using F = Field<R>;                                            \
    static const F list[] = {__VA_ARGS__};                         \
    return list;                                                   \
  }

// The third value in an entry sets masked, which hides that field in log_form but has no effect on
// reading or writing.
PORTICO_FIELDS(AccountTable,
               F{"acc", &AccountTable::acc}, F{"acc_real", &AccountTable::acc_real},
               F{"pwd", &AccountTable::pwd, true}, F{"randkey", &AccountTable::randkey, true},
               F{"lasttime", &AccountTable::lasttime},
               F{"regedittime", &AccountTable::regedittime},
               F{"regeditip", &AccountTable::regeditip},
               F{"updatepwd", &AccountTable::updatepwd}, F{"lastip", &AccountTable::lastip},
               F{"deviceId", &AccountTable::deviceId},
               F{"lastLoginTime", &AccountTable::lastLoginTime})

PORTICO_FIELDS(PayOrderInfo,
               F{"PlayerId", &PayOrderInfo::PlayerId}, F{"OrderID", &PayOrderInfo::OrderID},
               F{"Account", &PayOrderInfo::Account}, F{"PayCode", &PayOrderInfo::PayCode},
               F{"RMB", &PayOrderInfo::RMB}, F{"PayType", &PayOrderInfo::PayType},
               F{"channel_number", &PayOrderInfo::channel_number},
               F{"status", &PayOrderInfo::status}, F{"exReward", &PayOrderInfo::exReward},
               F{"roomId", &PayOrderInfo::roomId}, F{"loginDays", &PayOrderInfo::loginDays})

PORTICO_FIELDS(ExchangeInfo,
               F{"exchangeId", &ExchangeInfo::exchangeId}, F{"playerId", &ExchangeInfo::playerId},
               F{"itemType", &ExchangeInfo::itemType}, F{"status", &ExchangeInfo::status})

PORTICO_FIELDS(GateServerInfo,
               F{"GateServerId", &GateServerInfo::GateServerId},
               F{"CurPlayerCount", &GateServerInfo::CurPlayerCount},
               F{"UpdateTime", &GateServerInfo::UpdateTime},
               F{"channel", &GateServerInfo::channel}, F{"ServerIp", &GateServerInfo::ServerIp})

PORTICO_FIELDS(GiftItemOrder,
               F{"account", &GiftItemOrder::account},
               F{"exchangeId", &GiftItemOrder::exchangeId}, F{"payId", &GiftItemOrder::payId},
               F{"payCount", &GiftItemOrder::payCount})

PORTICO_FIELDS(RegisterLog,
               F{"acc", &RegisterLog::acc}, F{"acc_real", &RegisterLog::acc_real},
               F{"time", &RegisterLog::time}, F{"ip", &RegisterLog::ip},
               F{"channel", &RegisterLog::channel})

#undef PORTICO_FIELDS

}  // namespace portico::model
