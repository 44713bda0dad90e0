// Arena ranking reward bands (`Type` 1 daily, 2 weekly); rows 1 and 6 carry the entry limits.
// Loaded from "../Config/Fish_ArenaRankingCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ArenaRankingCFG_FIELDS(F)  \
  F(Int, ID)                            \
  F(Int, Type)                          \
  F(Int, StartRank)                     \
  F(Int, EndRank)                       \
  F(IntList, RewardItem)                \
  F(IntList, RewardCount)               \
  F(Int, Limit)

BRINE_XML_TABLE(Fish_ArenaRankingCFG, ID, Fish_ArenaRankingCFG_FIELDS)
