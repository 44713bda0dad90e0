// Mysterious shells and their multipliers.
// Loaded from "../Config/Fish_ShellItemCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ShellItemCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Text, Name)                      \
  F(Int, Rate)                       \
  F(Text, Sound)

BRINE_XML_TABLE(Fish_ShellItemCFG, ID, Fish_ShellItemCFG_FIELDS)
