// Grand prix ranking reward bands (`RankingType` 1 daily, 2 season).
// Loaded from "../Config/Fish_GrandPrixRankingCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GrandPrixRankingCFG_FIELDS(F)  \
  F(Int, Id)                                \
  F(Int, RankingType)                       \
  F(Int, StartRank)                         \
  F(Int, EndRank)                           \
  F(IntList, RewardList)

BRINE_XML_TABLE(Fish_GrandPrixRankingCFG, Id, Fish_GrandPrixRankingCFG_FIELDS)
