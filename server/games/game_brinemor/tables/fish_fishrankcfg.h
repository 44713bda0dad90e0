// Qualifying ranks, rows 1 to N; `Integral` is a 64-bit decimal text (xml_table::readInt64).
// Loaded from "../Config/Fish_FishRankCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_FishRankCFG_FIELDS(F)  \
  F(Int, ID)                        \
  F(Text, RankName)                 \
  F(Text, Integral)                 \
  F(Text, Stars1)                   \
  F(Text, Stars2)                   \
  F(Text, Stars3)                   \
  F(IntList, RankRewardId)          \
  F(IntList, RankRewardCount)       \
  F(IntList, SeaGodRewardId)        \
  F(IntList, SeaGodRewardCount)     \
  F(Int, GiftId)                    \
  F(Text, Resources)

BRINE_XML_TABLE(Fish_FishRankCFG, ID, Fish_FishRankCFG_FIELDS)
