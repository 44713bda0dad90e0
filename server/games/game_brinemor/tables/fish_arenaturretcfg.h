// Arena settlement bonus by turret rate, rows 1 to N.
// Loaded from "../Config/Fish_ArenaTurretCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ArenaTurretCFG_FIELDS(F)  \
  F(Int, ID)                           \
  F(Int, OpenRate)                     \
  F(Int, ArenaIntegral)

BRINE_XML_TABLE(Fish_ArenaTurretCFG, ID, Fish_ArenaTurretCFG_FIELDS)
