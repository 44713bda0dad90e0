// Kun-egg draw outcomes, rows 1 to N.
// Loaded from "../Config/Fish_JuKunEggCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_JuKunEggCFG_FIELDS(F)  \
  F(Int, ID)                        \
  F(Int, Type)                      \
  F(Int, MinimumScore)              \
  F(Int, MaximumScore)              \
  F(Int, RandomMinimum)             \
  F(Int, RandomMaximum)             \
  F(Int, weight)                    \
  F(Text, Resource)

BRINE_XML_TABLE(Fish_JuKunEggCFG, ID, Fish_JuKunEggCFG_FIELDS)
