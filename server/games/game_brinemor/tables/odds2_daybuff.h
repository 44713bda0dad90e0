// Buff by whole days since registration.
// Loaded from "../Config/Odds2_DayBuff.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_DayBuff_FIELDS(F)  \
  F(Int, BuffID)                 \
  F(Int, Day)                    \
  F(Int, BuffEffectMin)          \
  F(Int, BuffEffectMax)

BRINE_XML_TABLE(Odds2_DayBuff, BuffID, Odds2_DayBuff_FIELDS)
