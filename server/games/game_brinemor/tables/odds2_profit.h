// Profit bands; loaded and not read.
// Loaded from "../Config/Odds2_Profit.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_Profit_FIELDS(F)  \
  F(Int, Profit)                \
  F(Int, RandLower)             \
  F(Int, RandUpper)

BRINE_XML_TABLE(Odds2_Profit, Profit, Odds2_Profit_FIELDS)
