// Buff list; loaded and not read.
// Loaded from "../Config/Fish_BuffCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_BuffCFG_FIELDS(F)  \
  F(Int, ID)                    \
  F(Text, BuffName)             \
  F(Text, BuffIcon)             \
  F(Int, BuffType)              \
  F(Int, Duration)              \
  F(Int, NeedVIP)               \
  F(Int, BulletType)            \
  F(Int, BulletCount)           \
  F(IntList, Param)             \
  F(Text, GuideImage)           \
  F(Text, GuideInfo)

BRINE_XML_TABLE(Fish_BuffCFG, ID, Fish_BuffCFG_FIELDS)
