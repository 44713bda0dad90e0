// Lucky-lottery prizes, rows 1 to N without gaps.
// Loaded from "../Config/M_LuckTurnCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_LuckTurnCFG_FIELDS(F)  \
  F(Int, ID)                     \
  F(Int, Item)                   \
  F(Int, Count)                  \
  F(Int, Weight)

BRINE_XML_TABLE(M_LuckTurnCFG, ID, M_LuckTurnCFG_FIELDS)
