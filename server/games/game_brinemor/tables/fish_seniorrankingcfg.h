// Senior-room board reward bands; rows 1 and 5 carry the entry limits.
// Loaded from "../Config/Fish_SeniorRankingCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorRankingCFG_FIELDS(F)  \
  F(Int, ID)                             \
  F(Int, Type)                           \
  F(Int, StartRank)                      \
  F(Int, EndRank)                        \
  F(IntList, RewardList)                 \
  F(Int, Limit)

BRINE_XML_TABLE(Fish_SeniorRankingCFG, ID, Fish_SeniorRankingCFG_FIELDS)
