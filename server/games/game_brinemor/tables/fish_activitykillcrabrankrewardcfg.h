// Kill-crab harm-ranking reward bands.
// Loaded from "../Config/Fish_ActivityKillCrabRankRewardCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Declares the columns of a reward band, a row keyed by ID and not by rank, so finding a player's
// band means comparing the rank with StartRank and EndRank.
#define Fish_ActivityKillCrabRankRewardCFG_FIELDS(F)  \
  F(Int, ID)                                          \
  F(Int, StartRank)                                   \
  F(Int, EndRank)                                     \
  F(IntList, RewardList)                              \
  F(IntList, RewardCount)

BRINE_XML_TABLE(Fish_ActivityKillCrabRankRewardCFG, ID, Fish_ActivityKillCrabRankRewardCFG_FIELDS)
