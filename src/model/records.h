// The web service's records: the stored documents (AccountTable, PayOrderInfo,
// ExchangeInfo, GateServerInfo, RegisterLog) and the item-posting request GiftItemOrder.
// Each declares its field list once; reading, writing and the log form come from
// model/record.h. Plain values, never shared between requests.
#pragma once

#include <array>
#include <span>

#include "model/record.h"

namespace portico::model {

struct AccountTable {
  static constexpr const char* kName = "AccountTable";
  std::string acc;
  std::string acc_real;
  std::string pwd;  // a password hash (model/password_hash.h), never the typed text
  std::uint32_t randkey = 0;
  std::int64_t lasttime = 0;  // milliseconds, a plain integer
  DateTime regedittime;
  std::string regeditip;
  bool updatepwd = false;
  std::string lastip;
  std::string deviceId;
  DateTime lastLoginTime;
  static std::span<const Field<AccountTable>> fields();
};

struct PayOrderInfo {
  static constexpr const char* kName = "PayOrderInfo";
  std::int64_t PlayerId = 0;
  std::string OrderID;
  std::string Account;
  std::int32_t PayCode = 0;
  std::int32_t RMB = 0;
  std::string PayType;
  std::string channel_number;
  std::int32_t status = 0;
  bool exReward = false;
  std::int32_t roomId = 0;
  std::int32_t loginDays = 0;
  static std::span<const Field<PayOrderInfo>> fields();
};

struct ExchangeInfo {
  static constexpr const char* kName = "ExchangeInfo";
  std::string exchangeId;
  std::int32_t playerId = 0;
  std::int32_t itemType = 0;
  std::int32_t status = 0;
  static std::span<const Field<ExchangeInfo>> fields();
  static Result<ExchangeInfo> from_document(const bson_t& doc) {
    return read_record<ExchangeInfo>(doc);
  }
};

struct GateServerInfo {
  static constexpr const char* kName = "GateServerInfo";
  std::int32_t GateServerId = 0;
  std::int32_t CurPlayerCount = 0;
  DateTime UpdateTime;
  std::int32_t channel = 0;
  std::string ServerIp;
  static std::span<const Field<GateServerInfo>> fields();
};

struct GiftItemOrder {
  static constexpr const char* kName = "GiftItemOrder";
  std::string account;
  std::string exchangeId;
  std::int32_t payId = 0;
  std::int32_t payCount = 0;
  static std::span<const Field<GiftItemOrder>> fields();
};

struct RegisterLog {
  static constexpr const char* kName = "RegisterLog";
  std::string acc;
  std::string acc_real;
  DateTime time;
  std::string ip;
  std::string channel;
  static std::span<const Field<RegisterLog>> fields();
};

}  // namespace portico::model
