// Giant-shark bullet-rate bands and their multipliers.
// Loaded from "../Config/Fish_GiantSharkLevel.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GiantSharkLevel_FIELDS(F)  \
  F(Int, ID)                            \
  F(IntList, Level)                     \
  F(Int, BasicRewards)                  \
  F(Int, BrandProbability)              \
  F(Int, NumberCards)                   \
  F(Int, IntegralAddition)

BRINE_XML_TABLE(Fish_GiantSharkLevel, ID, Fish_GiantSharkLevel_FIELDS)
