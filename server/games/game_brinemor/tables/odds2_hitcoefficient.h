// Kill-rate ladder by kill count, keys 1 to N; row 1 `BossId` lists the counted kinds.
// Loaded from "../Config/Odds2_HitCoefficient.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_HitCoefficient_FIELDS(F)  \
  F(Int, BuffID)                        \
  F(Int, CaptureNumber)                 \
  F(Int, BuffEffectMin)                 \
  F(IntList, BossId)

BRINE_XML_TABLE(Odds2_HitCoefficient, BuffID, Odds2_HitCoefficient_FIELDS)
