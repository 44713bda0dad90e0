// Mythical-room event weights, events 1 to 5.
// Loaded from "../Config/Fish_TherionEventWeightCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TherionEventWeightCFG_FIELDS(F)  \
  F(Int, ID)                                  \
  F(Text, EventName)                          \
  F(Int, EventWeight)                         \
  F(Int, TreasureWeight)

BRINE_XML_TABLE(Fish_TherionEventWeightCFG, ID, Fish_TherionEventWeightCFG_FIELDS)
