// Extra normal-spawner rows that an activity adds to the rooms of `RoomList`.
// Loaded from "../Config/Fish_NormalOutFishActivityCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Carries the eleven columns of Fish_NormalOutFishCFG plus `ActivityId`, `RoomList` and
// `RefreshId`, but in another order: `RouteGroup` follows `FishTime` and `FishNotice` here and
// precedes them there. The row types are distinct, so match their fields by name and not by
// position.
#define Fish_NormalOutFishActivityCFG_FIELDS(F)  \
  F(Int, ID)                                     \
  F(Int, ActivityId)                             \
  F(IntList, RoomList)                           \
  F(Int, RefreshId)                              \
  F(Text, Name)                                  \
  F(Int, Type)                                   \
  F(Int, ParamID)                                \
  F(Int, OutWeight)                              \
  F(Int, OutMaxCount)                            \
  F(IntList, FishTime)                           \
  F(Int, FishNotice)                             \
  F(Int, RouteGroup)                             \
  F(Int, GroupID)                                \
  F(Int, GroupMaxFish)

// `ActivityId` is not the key, so one activity can own several rows, each with its own `RoomList`.
BRINE_XML_TABLE(Fish_NormalOutFishActivityCFG, ID, Fish_NormalOutFishActivityCFG_FIELDS)
