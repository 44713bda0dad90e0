// Wing skill values, summed per `SkillId`.
// Loaded from "../Config/Fish_TurretSkillWing.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TurretSkillWing_FIELDS(F)  \
  F(Int, ID)                            \
  F(Int, SkillId)                       \
  F(Text, SkillDesc)                    \
  F(Int, Value)                         \
  F(Int, ValueShu)                      \
  F(Text, SkillResources)               \
  F(Int, AddValue)                      \
  F(Int, TopValue)

BRINE_XML_TABLE(Fish_TurretSkillWing, ID, Fish_TurretSkillWing_FIELDS)
