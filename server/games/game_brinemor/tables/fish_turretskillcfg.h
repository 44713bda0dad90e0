// Turret skill values, summed per `SkillId`.
// Loaded from "../Config/Fish_TurretSkillCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TurretSkillCFG_FIELDS(F)  \
  F(Int, ID)                           \
  F(Int, SkillId)                      \
  F(Text, SkillDesc)                   \
  F(IntList, Value)                    \
  F(Int, ValueShu)                     \
  F(Text, SkillResources)              \
  F(Int, AddValue)                     \
  F(Int, TopValue)

BRINE_XML_TABLE(Fish_TurretSkillCFG, ID, Fish_TurretSkillCFG_FIELDS)
