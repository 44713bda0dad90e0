// Torpedo ranking rewards by list and place band.
// Loaded from "../Config/Fish_TorpedoRankRewardCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TorpedoRankRewardCFG_FIELDS(F)  \
  F(Int, ID)                                 \
  F(Int, RankType)                           \
  F(Int, TorpedoId)                          \
  F(Int, StartRank)                          \
  F(Int, EndRank)                            \
  F(IntList, RewardList)                     \
  F(IntList, RewardCount)                    \
  F(Int, Type)

BRINE_XML_TABLE(Fish_TorpedoRankRewardCFG, ID, Fish_TorpedoRankRewardCFG_FIELDS)
