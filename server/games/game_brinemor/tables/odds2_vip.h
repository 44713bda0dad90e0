// Expected profit by VIP level; loaded and not read.
// Loaded from "../Config/Odds2_VIP.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_VIP_FIELDS(F)  \
  F(Int, VIPlvl)             \
  F(Int, ExpectedProfit)     \
  F(Int, BuffID)             \
  F(Int, DragonValue)

BRINE_XML_TABLE(Odds2_VIP, VIPlvl, Odds2_VIP_FIELDS)
