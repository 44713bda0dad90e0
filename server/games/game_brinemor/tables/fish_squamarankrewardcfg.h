// Dragon-palace weekly board reward bands.
// Loaded from "../Config/Fish_SquamaRankRewardCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SquamaRankRewardCFG_FIELDS(F)  \
  F(Int, ID)                                \
  F(Int, StartRank)                         \
  F(Int, EndRank)                           \
  F(IntList, RewardList)                    \
  F(IntList, RewardCount)

BRINE_XML_TABLE(Fish_SquamaRankRewardCFG, ID, Fish_SquamaRankRewardCFG_FIELDS)
