// Intermediate-room board reward bands; rows 1 and 7 carry the entry limits.
// Loaded from "../Config/Fish_IntermediateRanking.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_IntermediateRanking_FIELDS(F)  \
  F(Int, ID)                                \
  F(Int, Type)                              \
  F(Int, StartRank)                         \
  F(Int, EndRank)                           \
  F(IntList, RewardList)                    \
  F(Int, Limit)

BRINE_XML_TABLE(Fish_IntermediateRanking, ID, Fish_IntermediateRanking_FIELDS)
