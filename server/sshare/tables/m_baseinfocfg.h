// Base-information table: named integer settings (`Value` by the text `Key`). Readers take their
// rows as present: look them up with requireData; a step or divisor read from here that is 0
// means "never".
// Loaded from "../Config/M_BaseInfoCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_BaseInfoCFG_FIELDS(F)  \
  F(Text, Key)                   \
  F(Int, Value)                  \
  F(Text, StringValue)

BRINE_XML_TABLE(M_BaseInfoCFG, Key, M_BaseInfoCFG_FIELDS)
