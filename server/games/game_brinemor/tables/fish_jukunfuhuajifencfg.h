// Kun-egg hatching points, rows 1 to N.
// Loaded from "../Config/Fish_JuKunFuHuaJiFenCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_JuKunFuHuaJiFenCFG_FIELDS(F)  \
  F(Int, ID)                               \
  F(Int, IntegralLower)                    \
  F(Int, IntegralUpper)                    \
  F(Int, Weight)                           \
  F(IntList, BonusPoints)

BRINE_XML_TABLE(Fish_JuKunFuHuaJiFenCFG, ID, Fish_JuKunFuHuaJiFenCFG_FIELDS)
