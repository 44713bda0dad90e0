// Senior-room symbol draw outcomes, rows 1 to N.
// Loaded from "../Config/Fish_SeniorDrawCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorDrawCFG_FIELDS(F)  \
  F(Int, ID)                          \
  F(Int, FishId)                      \
  F(IntList, GraphicalId)             \
  F(Int, mult)                        \
  F(Int, LotteryProbability)

BRINE_XML_TABLE(Fish_SeniorDrawCFG, ID, Fish_SeniorDrawCFG_FIELDS)
