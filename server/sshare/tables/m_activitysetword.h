// National-day collection exchanges, rows 1 to N.
// Loaded from "../Config/M_ActivitySetWord.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_ActivitySetWord_FIELDS(F)  \
  F(Int, ID)                         \
  F(Int, QuantityRequired)           \
  F(Int, NumberOfExchanges)          \
  F(IntList, RewardList)             \
  F(IntList, RewardCount)

BRINE_XML_TABLE(M_ActivitySetWord, ID, M_ActivitySetWord_FIELDS)
