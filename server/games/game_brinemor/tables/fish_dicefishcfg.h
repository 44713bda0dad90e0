// Dice game turns 1 to 3: multiplier and winning chance.
// Loaded from "../Config/Fish_DiceFishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_DiceFishCFG_FIELDS(F)  \
  F(Int, Rotation)                  \
  F(Int, Magnification)             \
  F(Int, Probability)

BRINE_XML_TABLE(Fish_DiceFishCFG, Rotation, Fish_DiceFishCFG_FIELDS)
