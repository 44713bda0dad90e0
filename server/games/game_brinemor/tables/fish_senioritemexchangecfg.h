// Senior-room item exchanges, rows 1 to N.
// Loaded from "../Config/Fish_SeniorItemExchangeCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SeniorItemExchangeCFG_FIELDS(F)  \
  F(Int, ID)                                  \
  F(Int, Type)                                \
  F(IntList, ItemId)                          \
  F(IntList, ItemCount)                       \
  F(IntList, ExchangeItemId)                  \
  F(IntList, ExchangeItemCount)               \
  F(IntList, ExchangeItemWeight)

BRINE_XML_TABLE(Fish_SeniorItemExchangeCFG, ID, Fish_SeniorItemExchangeCFG_FIELDS)
