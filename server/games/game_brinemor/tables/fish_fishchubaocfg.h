// Treasure-bowl outcomes by fish kind and turret rate, rows 1 to N.
// Loaded from "../Config/Fish_FishChuBaoCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_FishChuBaoCFG_FIELDS(F)  \
  F(Int, ID)                          \
  F(Int, FishId)                      \
  F(Int, TurretMin)                   \
  F(Int, TurretMax)                   \
  F(Int, Score)                       \
  F(Int, Weight)                      \
  F(Int, Gold)                        \
  F(IntList, GivenReward)             \
  F(Text, GearName)

BRINE_XML_TABLE(Fish_FishChuBaoCFG, ID, Fish_FishChuBaoCFG_FIELDS)
