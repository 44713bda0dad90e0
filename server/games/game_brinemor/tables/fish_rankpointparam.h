// Count and contribution bonuses of the grade rooms 2, 6 and 9.
// Loaded from "../Config/Fish_RankPointParam.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_RankPointParam_FIELDS(F)  \
  F(Int, ID)                           \
  F(Int, RoomID)                       \
  F(Int, RankType)                     \
  F(Int, Type)                         \
  F(Int, Thresholds)                   \
  F(Int, addition)                     \
  F(Int, Max)

BRINE_XML_TABLE(Fish_RankPointParam, ID, Fish_RankPointParam_FIELDS)
