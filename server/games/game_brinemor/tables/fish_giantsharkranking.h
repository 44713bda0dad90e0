// Giant-shark daily ranking reward bands; row 1 carries the entry limit.
// Loaded from "../Config/Fish_GiantSharkRanking.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GiantSharkRanking_FIELDS(F)  \
  F(Int, ID)                              \
  F(Int, StartRank)                       \
  F(Int, EndRank)                         \
  F(IntList, RewardList)                  \
  F(Int, Limit)

BRINE_XML_TABLE(Fish_GiantSharkRanking, ID, Fish_GiantSharkRanking_FIELDS)
