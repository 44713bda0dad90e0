// Player-level table: experience to the next level (`NeedExp`, a 64-bit decimal text, see
// xml_table::readInt64) and the level-up award pairs.
// Loaded from "../Config/M_LevelCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_LevelCFG_FIELDS(F)  \
  F(Int, Level)               \
  F(Text, NeedExp)            \
  F(IntList, Award)           \
  F(Text, LevelUpIcon)

BRINE_XML_TABLE(M_LevelCFG, Level, M_LevelCFG_FIELDS)
