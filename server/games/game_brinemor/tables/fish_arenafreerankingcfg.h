// Freedom-match ranking reward bands, `Type` 12 or 13 by room.
// Loaded from "../Config/Fish_ArenaFreeRankingCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ArenaFreeRankingCFG_FIELDS(F)  \
  F(Int, ID)                                \
  F(Int, Type)                              \
  F(Int, StartRank)                         \
  F(Int, EndRank)                           \
  F(Int, RewardItem)                        \
  F(Int, RewardCount)

BRINE_XML_TABLE(Fish_ArenaFreeRankingCFG, ID, Fish_ArenaFreeRankingCFG_FIELDS)
