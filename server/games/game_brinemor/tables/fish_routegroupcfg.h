// Named groups of route ids from which the spawners take routes.
// Loaded from "../Config/Fish_RouteGroupCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_RouteGroupCFG_FIELDS(F)  \
  F(Int, ID)                          \
  F(Text, GroupName)                  \
  F(IntList, RouteIDs)

BRINE_XML_TABLE(Fish_RouteGroupCFG, ID, Fish_RouteGroupCFG_FIELDS)
