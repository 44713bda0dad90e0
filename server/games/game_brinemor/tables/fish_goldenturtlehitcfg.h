// Golden-turtle ingot-drop coefficient bands (`Type` 1 recharges, 2 bullet rate).
// Loaded from "../Config/Fish_GoldenTurtleHitCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GoldenTurtleHitCFG_FIELDS(F)  \
  F(Int, ID)                               \
  F(Int, Type)                             \
  F(Int, Minimumvalue)                     \
  F(Int, Maximumvalue)                     \
  F(Int, Coefficient)

BRINE_XML_TABLE(Fish_GoldenTurtleHitCFG, ID, Fish_GoldenTurtleHitCFG_FIELDS)
