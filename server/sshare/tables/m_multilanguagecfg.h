// Multi-language table: texts by name ("NewAccountName" is the robot-name prefix).
// Loaded from "../Config/M_MultiLanguageCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_MultiLanguageCFG_FIELDS(F)  \
  F(Text, ID)                         \
  F(Text, Name)

BRINE_XML_TABLE(M_MultiLanguageCFG, ID, M_MultiLanguageCFG_FIELDS)
