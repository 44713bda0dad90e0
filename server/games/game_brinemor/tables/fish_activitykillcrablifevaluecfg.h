// Kill-crab life stages and their end rewards; `NextLife` 0 repeats the stage.
// Loaded from "../Config/Fish_ActivityKillCrabLifeValueCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ActivityKillCrabLifeValueCFG_FIELDS(F)  \
  F(Int, ID)                                         \
  F(Int, LifeValue)                                  \
  F(IntList, RewardItem)                             \
  F(IntList, RewardCount)                            \
  F(Int, NextLife)

BRINE_XML_TABLE(Fish_ActivityKillCrabLifeValueCFG, ID, Fish_ActivityKillCrabLifeValueCFG_FIELDS)
