// Gift-reward table by reward type (row 11: the mythical room's points award).
// Loaded from "../Config/M_GiftRewardCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_GiftRewardCFG_FIELDS(F)  \
  F(Int, RewardType)               \
  F(Text, StartTime)               \
  F(Text, EndTime)                 \
  F(IntList, ItemId)               \
  F(IntList, ItemCount)            \
  F(IntList, ItemId2)              \
  F(IntList, ItemId3)              \
  F(Int, Price)                    \
  F(IntList, TotalPrice)           \
  F(Int, VipLevel)                 \
  F(Int, GiftId)

BRINE_XML_TABLE(M_GiftRewardCFG, RewardType, M_GiftRewardCFG_FIELDS)
