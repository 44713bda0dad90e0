// Mysterious-shell triggers and their shell combinations, rows 1 to N.
// Loaded from "../Config/Fish_ShellCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ShellCFG_FIELDS(F)  \
  F(Int, ID)                     \
  F(Int, Shellrate)              \
  F(Int, Weight)                 \
  F(IntList, ShellItem)

BRINE_XML_TABLE(Fish_ShellCFG, ID, Fish_ShellCFG_FIELDS)
