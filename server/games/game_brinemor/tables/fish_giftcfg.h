// Gift by turret; loaded and not read.
// Loaded from "../Config/Fish_GiftCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GiftCFG_FIELDS(F)  \
  F(Int, Turret)                \
  F(Int, ItemID)                \
  F(Int, ItemCount)

BRINE_XML_TABLE(Fish_GiftCFG, Turret, Fish_GiftCFG_FIELDS)
