// South-sea treasure hunt rooms 1 to 4 and their entry prices.
// Loaded from "../Config/Fish_SouthSeaTreasureHuntEnterCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SouthSeaTreasureHuntEnterCFG_FIELDS(F)  \
  F(Int, ID)                                         \
  F(IntList, Enter1)                                 \
  F(IntList, Enter2)                                 \
  F(IntList, Rewards)                                \
  F(Text, Name)

BRINE_XML_TABLE(Fish_SouthSeaTreasureHuntEnterCFG, ID, Fish_SouthSeaTreasureHuntEnterCFG_FIELDS)
