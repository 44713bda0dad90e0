// Senior-room prize draws (`Type` 1 jackpot split, 2 symbol prizes).
// Loaded from "../Config/Fish_SeniorPrizeWeight.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorPrizeWeight_FIELDS(F)  \
  F(Int, ID)                              \
  F(Int, Type)                            \
  F(Int, graphID)                         \
  F(Int, Weight)                          \
  F(Int, DivideJackpotRate)               \
  F(Int, ItemID)                          \
  F(Int, ItemCount)                       \
  F(Int, JackpotValue)

BRINE_XML_TABLE(Fish_SeniorPrizeWeight, ID, Fish_SeniorPrizeWeight_FIELDS)
