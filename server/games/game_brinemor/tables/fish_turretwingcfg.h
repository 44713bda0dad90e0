// Wings: their skills and addition costs.
// Loaded from "../Config/Fish_TurretWingCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// EffectType, ItemID and ResetReturnCount hold a list of integers per wing, while LvUpItem and
// RandItem hold a single one, so code that reads the item fields cannot treat them all alike.
#define Fish_TurretWingCFG_FIELDS(F)  \
  F(Int, ID)                          \
  F(Text, Name)                       \
  F(IntList, EffectType)              \
  F(Text, WingRES)                    \
  F(IntList, ItemID)                  \
  F(Int, Route)                       \
  F(Int, TopLevel)                    \
  F(Int, LvUpItem)                    \
  F(Int, LvUpCount)                   \
  F(Int, RandItem)                    \
  F(Int, RandItemCount)               \
  F(IntList, ResetReturnCount)        \
  F(Int, ResetValue)

BRINE_XML_TABLE(Fish_TurretWingCFG, ID, Fish_TurretWingCFG_FIELDS)
