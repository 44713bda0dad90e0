// Normal spawner rows. Never loaded from its own file: each room clears it and loads its
// `OutFishConfig` file into it with loadFile.
// Its own file would be "../Config/Fish_NormalOutFishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_NormalOutFishCFG_FIELDS(F)  \
  F(Int, ID)                             \
  F(Text, Name)                          \
  F(Int, Type)                           \
  F(Int, ParamID)                        \
  F(Int, OutWeight)                      \
  F(Int, OutMaxCount)                    \
  F(Int, RouteGroup)                     \
  F(IntList, FishTime)                   \
  F(Int, FishNotice)                     \
  F(Int, GroupID)                        \
  F(Int, GroupMaxFish)

BRINE_XML_TABLE(Fish_NormalOutFishCFG, ID, Fish_NormalOutFishCFG_FIELDS)
