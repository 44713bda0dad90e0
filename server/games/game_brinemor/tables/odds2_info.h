// Named balance constants (`Value` by the text `Key`).
// Loaded from "../Config/Odds2_Info.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_Info_FIELDS(F)  \
  F(Text, Key)                \
  F(Int, Value)

BRINE_XML_TABLE(Odds2_Info, Key, Odds2_Info_FIELDS)
