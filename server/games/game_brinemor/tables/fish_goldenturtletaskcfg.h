// Ticket-room quests, rows 1 to N.
// Loaded from "../Config/Fish_GoldenTurtleTaskCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GoldenTurtleTaskCFG_FIELDS(F)  \
  F(Int, Id)                                \
  F(Text, Desc)                             \
  F(Int, CompleteType)                      \
  F(Int, CompleteParam)                     \
  F(Int, CompleteCount)                     \
  F(Int, AwardItemIDs)                      \
  F(Int, AwardItemCounts)

BRINE_XML_TABLE(Fish_GoldenTurtleTaskCFG, Id, Fish_GoldenTurtleTaskCFG_FIELDS)
