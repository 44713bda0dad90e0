// VIP table: one row per VIP level; alms, exchange, arena and pool settings of the level.
// Loaded from "../Config/M_VIPProfitCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Gives the columns of a VIP level's row as kind and name pairs for F to expand. Lines are joined
// before comments are removed, so a // comment put inside the list would swallow the entries after
// it; each line but the last needs its backslash. VipName is an Int, unlike the Text PropGunName,
// and OnlineRewardMultiples is the single Float.
#define M_VIPProfitCFG_FIELDS(F)   \
  F(Int, VipLv)                    \
  F(Int, VipExp)                   \
  F(Int, OnlineReward)             \
  F(Int, MaxGiftslimit)            \
  F(TextList, GiftUnlock)          \
  F(TextList, RoomUnlock)          \
  F(TextList, FishItemUnlock)      \
  F(Int, VipName)                  \
  F(Int, GiveTicket)               \
  F(Int, Attendance)               \
  F(Int, DailyLottery)             \
  F(Int, BrokenGift)               \
  F(Int, BankruptcyRelief)         \
  F(Int, TodayMaxGold)             \
  F(Int, PropGun)                  \
  F(Text, PropGunName)             \
  F(Text, PropGunNameImg)          \
  F(Text, PropGunIcon)             \
  F(IntList, CanStar)              \
  F(IntList, StarFixed)            \
  F(Int, BuyMaterialsGiftLimit)    \
  F(Int, BuyWeekLimit)             \
  F(IntList, BagShopSort)          \
  F(IntList, GoldShopSort)         \
  F(IntList, GemShopSort)          \
  F(Int, TurretAddRate)            \
  F(Int, SquamaExchange)           \
  F(Int, AirDropsNumber)           \
  F(Float, OnlineRewardMultiples)  \
  F(Int, GoldenTurtleTime)         \
  F(Int, RechargeGoldRewardEx)     \
  F(IntList, DisplayVipReward1)    \
  F(IntList, VipReward1)           \
  F(IntList, DisplayVipReward2)    \
  F(Int, ArenaUp)                  \
  F(Int, VipMoney)                 \
  F(IntList, VipReward2)           \
  F(Int, PersonalPoolRebate)

// The row is named by VipLv, the level itself, and not by VipExp, which is an ordinary column
// beside it.
BRINE_XML_TABLE(M_VIPProfitCFG, VipLv, M_VIPProfitCFG_FIELDS)
