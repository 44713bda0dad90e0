// Torpedo ranking kind per weekday (1 to 7) and the bound rows 0 and -1.
// Loaded from "../Config/Fish_TorpedoRankType.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TorpedoRankType_FIELDS(F)  \
  F(Int, ID)                            \
  F(Int, RankType)                      \
  F(IntList, NoticeValue)               \
  F(IntList, Limit)

BRINE_XML_TABLE(Fish_TorpedoRankType, ID, Fish_TorpedoRankType_FIELDS)
