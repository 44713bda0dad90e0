// Rooms: entry conditions, rates, tables, spawn files, robots and match hours. Rooms keep a
// reference to their row for their life; the table is never reloaded.
// Loaded from "../Config/Fish_RoomCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_RoomCFG_FIELDS(F)  \
  F(Int, RoomID)                \
  F(Int, RoomType)              \
  F(Text, RoomName)             \
  F(Text, RoomImage)            \
  F(Text, ArmatureName)         \
  F(Text, ArmaturePath)         \
  F(Text, OutFishConfig)        \
  F(Text, LargetFishConfig)     \
  F(Int, BOSSID)                \
  F(Int, NormalOutFishTime)     \
  F(Int, SpecialBoss)           \
  F(Int, BossGroup)             \
  F(Int, GoldCondition)         \
  F(Int, VipCondition)          \
  F(Int, Order)                 \
  F(Int, TicketCondition)       \
  F(Int, LockBagLv)             \
  F(Int, LevelCondition)        \
  F(Int, RobotMinGold)          \
  F(Int, RobotMaxGold)          \
  F(Int, MinRate)               \
  F(Int, MaxRate)               \
  F(Int, SkillTurret)           \
  F(IntList, RateList)          \
  F(Int, TableCount)            \
  F(Text, TimeCheck)            \
  F(Int, RedPackage)            \
  F(IntList, RedQuantity)       \
  F(Bool, IsShow)               \
  F(Bool, IsOpen)               \
  F(Int, PowerParam)            \
  F(Int, BuyPowerCost)          \
  F(Int, MissileRate)           \
  F(Int, MissileCost)           \
  F(Bool, OpenProtect)          \
  F(Bool, ExpGet)               \
  F(Bool, ChangeTable)          \
  F(Int, WarnLeaveLv)           \
  F(Int, NoEnterLv)             \
  F(Int, WinRateAverage)        \
  F(Int, WinRateMax)            \
  F(Int, WinRateMin)            \
  F(Int, WinRateCtrValue)       \
  F(IntList, SceneIds)          \
  F(IntList, OpenTime)          \
  F(IntList, FreeLockId)        \
  F(IntList, FreeViolentId)

BRINE_XML_TABLE(Fish_RoomCFG, RoomID, Fish_RoomCFG_FIELDS)

// The RoomType of the chip rooms.
inline constexpr int kChipRoomType = 2;
