// Kun-shop card kinds, rows 1 to N.
// Loaded from "../Config/Fish_JuKunCardCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_JuKunCardCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Text, Name)                      \
  F(Int, Weight)

BRINE_XML_TABLE(Fish_JuKunCardCFG, ID, Fish_JuKunCardCFG_FIELDS)
