// Dragon-palace daily dimensity milestones, rows 1 to N.
// Loaded from "../Config/Fish_SquamaDragonSlayerCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SquamaDragonSlayerCFG_FIELDS(F)  \
  F(Int, ID)                                  \
  F(Int, ItemId)                              \
  F(Int, ItemCount)                           \
  F(Int, DimensityCount)

BRINE_XML_TABLE(Fish_SquamaDragonSlayerCFG, ID, Fish_SquamaDragonSlayerCFG_FIELDS)
