// Kill-crab attack options: cost, harm range and weighted rewards.
// Loaded from "../Config/Fish_ActivityKillCrabLotteryCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Lists the columns from which BRINE_XML_TABLE makes the table and its row type. Code reads a
// column as a member with an m prefix, as Value is read as mValue in Fish_BaseInfo, so renaming an
// entry breaks its readers.
#define Fish_ActivityKillCrabLotteryCFG_FIELDS(F)  \
  F(Int, ID)                                       \
  F(Int, CostItemCount)                            \
  F(IntList, AwardItemIDs)                         \
  F(IntList, AwardItemCounts)                      \
  F(IntList, AwardWeight)                          \
  F(Int, HarmValueMin)                             \
  F(Int, HarmValueMax)                             \
  F(IntList, DisplayLabel)                         \
  F(IntList, ShowAwardItemIDs)                     \
  F(IntList, ShowAwardItemCounts)                  \
  F(Text, DisplayICON)

// The second argument names the key column, by whose value getData finds a row.
BRINE_XML_TABLE(Fish_ActivityKillCrabLotteryCFG, ID, Fish_ActivityKillCrabLotteryCFG_FIELDS)
