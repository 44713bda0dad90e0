// The web service's game tables: the channel table "./M_ChannelCFG.xml" and the recharge
// table "./M_RechangeCFG.xml", read once at start-up by load_game_config into the set-once
// cells CHANNEL_CFG_LIST and RECHANGE_CFG_LIST, then read by request tasks without locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "process_value.h"
#include "result.h"

namespace portico::gameconfig {

inline constexpr const char* kChannelCfgPath = "./M_ChannelCFG.xml";
inline constexpr const char* kRechangeCfgPath = "./M_RechangeCFG.xml";

struct ChannelCfgInfo {
  std::string ID;
  std::int32_t IsPayWeb = 0;
  std::int32_t ShowUI = 0;
  std::string Desc, Name, VersionName, VersionCode, Path, Platform, PackageName, Logo;
  bool EnableSplash = false;
  bool EnableRealName = false;
  std::string Info;
  std::int32_t ChargingCharge = 0;
  std::string Company;
  std::int32_t ExchangeLimit = 0;
  std::int32_t RankShow = 0;

  // The records of the table text, in file order, or the first error.
  static Result<std::vector<ChannelCfgInfo>> read_list(std::string_view text);
};

struct RechangeCfgInfo {
  std::int32_t ID = 0;
  std::string Name, Desc, ActivityId, Icon, StartTime, EndTime, Group;
  std::int32_t needlevel = 0;
  std::int32_t NeedVIP = 0;
  std::string Type, Price, DiamondPrice, NeedLevel, FirstGold, FirstTicket, VIPExp, Index,
      LastGift, NextGift, ShopType, CumulativeRecharge, ItemID, ItemCount, Count,
      DailyGiftPackage, TimeLimit, Category, BuffID, RebateValue, HotIcon, PackageProbability,
      Originalprice, GOLDOriginalprice, DiamondsOriginalprice, GiftCeiling, LowerGiftLimit,
      HighestGain, TipsDisplay;

  static Result<std::vector<RechangeCfgInfo>> read_list(std::string_view text);
};

inline OnceCell<std::vector<ChannelCfgInfo>> CHANNEL_CFG_LIST;
inline OnceCell<std::vector<RechangeCfgInfo>> RECHANGE_CFG_LIST;

// Reads both files (blocking) and fills both cells; the channel file first, and the
// recharge file is not opened when the channel file failed.
Status load_game_config(const std::string& channel_path = kChannelCfgPath,
                        const std::string& rechange_path = kRechangeCfgPath);

// The first channel whose ID text equals `id` byte for byte, or null.
const ChannelCfgInfo* find_channel(std::string_view id);
// The first recharge item whose ID equals `id`, or null.
const RechangeCfgInfo* find_rechange(std::int32_t id);
// Purchases of type "pd" may buy only items of Type "13"; any other type buys anything.
bool check_datum_type(const RechangeCfgInfo& item, std::string_view purchase_type);

}  // namespace portico::gameconfig
