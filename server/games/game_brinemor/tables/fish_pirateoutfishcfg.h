// Pirate spawner rows shared by all scenes; scenes keep references to them.
// Loaded from "../Config/Fish_PirateOutFishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_PirateOutFishCFG_FIELDS(F)  \
  F(Int, ID)                             \
  F(Text, Name)                          \
  F(Int, Type)                           \
  F(Int, ParamID)                        \
  F(Int, OutWeight)                      \
  F(Int, OutMaxCount)                    \
  F(Int, RouteGroup)                     \
  F(Int, GroupID)                        \
  F(Int, GroupMaxFish)

BRINE_XML_TABLE(Fish_PirateOutFishCFG, ID, Fish_PirateOutFishCFG_FIELDS)
