// Qualifying ranking reward bands (the attribute is spelled `RewardItme`).
// Loaded from "../Config/Fish_FishRankRankingCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_FishRankRankingCFG_FIELDS(F)  \
  F(Int, ID)                               \
  F(Int, StartRank)                        \
  F(Int, EndRank)                          \
  F(IntList, RewardItme)                   \
  F(IntList, RewardCount)

BRINE_XML_TABLE(Fish_FishRankRankingCFG, ID, Fish_FishRankRankingCFG_FIELDS)
