// Activity draw prizes; loaded and not read.
// Loaded from "../Config/M_ActivityDrawLottery.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_ActivityDrawLottery_FIELDS(F)  \
  F(Int, ID)                             \
  F(Int, DrawType)                       \
  F(Int, ItemId)                         \
  F(Int, Number)                         \
  F(Int, Weight)                         \
  F(Int, DisplayLabel)

BRINE_XML_TABLE(M_ActivityDrawLottery, ID, M_ActivityDrawLottery_FIELDS)
