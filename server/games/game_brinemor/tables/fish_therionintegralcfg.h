// Mythical-room point draws by group, a weight per weight gear.
// Loaded from "../Config/Fish_TherionIntegralCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TherionIntegralCFG_FIELDS(F)  \
  F(Int, ID)                               \
  F(Int, IntegralType)                     \
  F(Int, MinIntegral)                      \
  F(Int, MaxIntegral)                      \
  F(Int, NewGiftWeight)                    \
  F(Int, NewWeight)                        \
  F(Int, GiftWeight)                       \
  F(Int, ComWeight)                        \
  F(Int, NorWeight)                        \
  F(Int, OnListWeight)

BRINE_XML_TABLE(Fish_TherionIntegralCFG, ID, Fish_TherionIntegralCFG_FIELDS)
