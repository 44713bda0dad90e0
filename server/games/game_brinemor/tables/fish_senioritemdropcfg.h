// Senior-room monkey-fish item drops, rows 1 to N.
// Loaded from "../Config/Fish_SeniorItemDropCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorItemDropCFG_FIELDS(F)  \
  F(Int, ID)                              \
  F(Int, ItemId)                          \
  F(Int, Weight)                          \
  F(IntList, Turret)                      \
  F(IntList, DropCount)

BRINE_XML_TABLE(Fish_SeniorItemDropCFG, ID, Fish_SeniorItemDropCFG_FIELDS)
