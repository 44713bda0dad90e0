// Torpedo guaranteed awards, row n for ranking list n - 1.
// Loaded from "../Config/Fish_TorpedoRankShortlistedCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TorpedoRankShortlistedCFG_FIELDS(F)  \
  F(Int, ID)                                      \
  F(Int, TorpedoId)                               \
  F(Int, RankType)                                \
  F(Int, EntryScore)                              \
  F(IntList, RewardList)                          \
  F(IntList, RewardCount)                         \
  F(Int, LuckyLimitScore)                         \
  F(Int, SadLimitScore)

BRINE_XML_TABLE(Fish_TorpedoRankShortlistedCFG, ID, Fish_TorpedoRankShortlistedCFG_FIELDS)
