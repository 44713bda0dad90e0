// Recharge (id below 1000) and turret-upgrade buffs.
// Loaded from "../Config/Odds2_Buff.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_Buff_FIELDS(F)  \
  F(Int, BuffID)              \
  F(Int, Threshold)           \
  F(Int, BuffEffect)          \
  F(Int, BuffEffectMin)       \
  F(Int, BuffEffectMax)       \
  F(Int, BuffInviMin)         \
  F(Int, BuffInviMax)         \
  F(Int, SpecialFishMin)      \
  F(Int, SpecialFishMax)      \
  F(Int, BuffCount)

BRINE_XML_TABLE(Odds2_Buff, BuffID, Odds2_Buff_FIELDS)
