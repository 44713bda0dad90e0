// Mythical-room extra White Tiger points by bullet rate.
// Loaded from "../Config/Fish_TherionLevelCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TherionLevelCFG_FIELDS(F)  \
  F(Int, ID)                            \
  F(Int, Level)                         \
  F(Int, TherionIntegral)

BRINE_XML_TABLE(Fish_TherionLevelCFG, ID, Fish_TherionLevelCFG_FIELDS)
