// Ticket-room fish score and ticket drop, rows 1 to N.
// Loaded from "../Config/Fish_GoldenTurtleFishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GoldenTurtleFishCFG_FIELDS(F)  \
  F(Int, ID)                                \
  F(Int, FishId)                            \
  F(Int, MinimumScore)                      \
  F(Int, MaximumScore)                      \
  F(Int, TelephoneScore)                    \
  F(Int, weight)

BRINE_XML_TABLE(Fish_GoldenTurtleFishCFG, ID, Fish_GoldenTurtleFishCFG_FIELDS)
