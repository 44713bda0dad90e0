// Dragon-palace arrows 1 and 2: cost and dimensity of a kill.
// Loaded from "../Config/Fish_SquamaDragonArrowCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SquamaDragonArrowCFG_FIELDS(F)  \
  F(Int, ID)                                 \
  F(Int, Consume)                            \
  F(IntList, RewardList)                     \
  F(Int, IntegralAddition)

BRINE_XML_TABLE(Fish_SquamaDragonArrowCFG, ID, Fish_SquamaDragonArrowCFG_FIELDS)
