// Senior-room jackpot split outcomes, rows 1 to N.
// Loaded from "../Config/Fish_SeniorDivideJackpotCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorDivideJackpotCFG_FIELDS(F)  \
  F(Int, ID)                                   \
  F(Int, Type)                                 \
  F(Int, Weight)                               \
  F(Int, DivideJackpotMin)                     \
  F(Int, DivideJackpotMax)

BRINE_XML_TABLE(Fish_SeniorDivideJackpotCFG, ID, Fish_SeniorDivideJackpotCFG_FIELDS)
