// Scene list; loaded and not read.
// Loaded from "../Config/Fish_SceneCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SceneCFG_FIELDS(F)  \
  F(Int, ID)                     \
  F(Text, ResName)               \
  F(Text, ResPath)               \
  F(TextList, PreloadResource)   \
  F(Bool, IsSpecial)

BRINE_XML_TABLE(Fish_SceneCFG, ID, Fish_SceneCFG_FIELDS)
