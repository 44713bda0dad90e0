// National-day draw prizes; `Type` 1 or 2 names the draw.
// Loaded from "../Config/M_ActivityNationalDayDrawLottery.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_ActivityNationalDayDrawLottery_FIELDS(F)  \
  F(Int, ID)                                        \
  F(Int, Type)                                      \
  F(IntList, ItemId)                                \
  F(IntList, Number)                                \
  F(Int, Weight)                                    \
  F(Int, DisplayLabel)

BRINE_XML_TABLE(M_ActivityNationalDayDrawLottery, ID, M_ActivityNationalDayDrawLottery_FIELDS)
