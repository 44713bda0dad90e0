// Turret looks; loaded and not read.
// Loaded from "../Config/Fish_TurretCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TurretCFG_FIELDS(F)  \
  F(Int, ID)                      \
  F(Text, Name)                   \
  F(Int, ResType)                 \
  F(Text, ResName)                \
  F(Int, VipLevel)                \
  F(Int, Color)                   \
  F(Int, SoundID)                 \
  F(Int, FireEffectID)            \
  F(Int, EffectOffsetY)           \
  F(Int, OffsetY)                 \
  F(Int, FireOffsetY)

BRINE_XML_TABLE(Fish_TurretCFG, ID, Fish_TurretCFG_FIELDS)
