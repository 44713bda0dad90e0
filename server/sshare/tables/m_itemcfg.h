// Item table: one row per item id; its kind, prices and the parameters of its kind.
// Loaded from "../Config/M_ItemCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_ItemCFG_FIELDS(F)  \
  F(Int, ItemId)             \
  F(Text, ItemName)          \
  F(Text, ItemDesc)          \
  F(Text, Icon)              \
  F(Int, ItemCategory)       \
  F(IntList, Parameter)      \
  F(Int, DiamondValue)       \
  F(IntList, ItemValue)      \
  F(Int, GoldValue)          \
  F(Int, ConvertedGold)      \
  F(Int, ItemGame)           \
  F(Int, GameItem)           \
  F(Text, BigIcon)           \
  F(Int, ItemFun)            \
  F(Int, TurretParam)        \
  F(Int, WingParam)          \
  F(Int, Display)            \
  F(Int, Group)              \
  F(Int, Debris)             \
  F(Int, TimeLimit)          \
  F(Int, TimeLimitDisplay)   \
  F(Int, TimeCD)             \
  F(Int, NeedRemove)         \
  F(Int, ImmediateUse)       \
  F(Int, PlayerLimit)        \
  F(Int, DropRate)           \
  F(Int, DropLimit)          \
  F(Int, NeedTurret)         \
  F(Int, NeedLevel)          \
  F(Int, ResetSettings)      \
  F(Int, Record)

BRINE_XML_TABLE(M_ItemCFG, ItemId, M_ItemCFG_FIELDS)
