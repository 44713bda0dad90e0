// Intermediate-room exchanges, rows 1 to N, with point lists per weight gear.
// Loaded from "../Config/Fish_IntermediateExchange.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_IntermediateExchange_FIELDS(F)  \
  F(Int, ID)                                 \
  F(Text, name)                              \
  F(IntList, itemId)                         \
  F(IntList, itemcount)                      \
  F(IntList, fixedReward)                    \
  F(IntList, probabilityReward)              \
  F(IntList, primaryFubao)                   \
  F(IntList, NewGiftIntegral)                \
  F(IntList, NewIntegral)                    \
  F(IntList, GiftIntegral)                   \
  F(IntList, ComIntegral)                    \
  F(IntList, NorIntegral)                    \
  F(IntList, OnListWeight)

BRINE_XML_TABLE(Fish_IntermediateExchange, ID, Fish_IntermediateExchange_FIELDS)
