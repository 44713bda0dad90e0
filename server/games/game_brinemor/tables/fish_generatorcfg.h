// Fish-group generators: kind (`Type` 1 to 10) and parameter list per id.
// Loaded from "../Config/Fish_GeneratorCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GeneratorCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Text, Name)                      \
  F(Int, Type)                       \
  F(IntList, Param)

BRINE_XML_TABLE(Fish_GeneratorCFG, ID, Fish_GeneratorCFG_FIELDS)
