// South-sea treasure hunt treasures by draw pool.
// Loaded from "../Config/Fish_SouthSeaTreasureHuntRewardCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SouthSeaTreasureHuntRewardCFG_FIELDS(F)  \
  F(Int, ID)                                          \
  F(Int, RoomId)                                      \
  F(IntList, RewardList)                              \
  F(Int, Weight)                                      \
  F(Int, First)

BRINE_XML_TABLE(Fish_SouthSeaTreasureHuntRewardCFG, ID, Fish_SouthSeaTreasureHuntRewardCFG_FIELDS)
