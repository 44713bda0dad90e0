// Mythical-room multiple draws by group.
// Loaded from "../Config/Fish_TherionTreasureCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TherionTreasureCFG_FIELDS(F)  \
  F(Int, ID)                               \
  F(Int, DrawType)                         \
  F(IntList, RosefinchRate)                \
  F(Int, RosefinchWeight)

BRINE_XML_TABLE(Fish_TherionTreasureCFG, ID, Fish_TherionTreasureCFG_FIELDS)
