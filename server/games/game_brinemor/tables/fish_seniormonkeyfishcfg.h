// Senior-room monkey-fish score draw, rows 1 to N.
// Loaded from "../Config/Fish_SeniorMonkeyFishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorMonkeyFishCFG_FIELDS(F)  \
  F(Int, ID)                                \
  F(Int, FishId)                            \
  F(Int, MinimumScore)                      \
  F(Int, MaximumScore)                      \
  F(Int, weight)

BRINE_XML_TABLE(Fish_SeniorMonkeyFishCFG, ID, Fish_SeniorMonkeyFishCFG_FIELDS)
