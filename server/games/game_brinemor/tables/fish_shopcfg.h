// Shop entries: item, count and price.
// Loaded from "../Config/Fish_ShopCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ShopCFG_FIELDS(F)  \
  F(Int, ShopID)                \
  F(Int, ItemID)                \
  F(Int, ItemCount)             \
  F(Int, ConsumeType)           \
  F(Int, KnapsackType)          \
  F(Int, ConsumeCount)          \
  F(IntList, ShowType)          \
  F(Int, SynthesisId)           \
  F(Int, NeedVIP)               \
  F(Int, ShopTab)               \
  F(Int, Release)               \
  F(Int, ReleaseVIP)            \
  F(Int, TurrestId)

BRINE_XML_TABLE(Fish_ShopCFG, ShopID, Fish_ShopCFG_FIELDS)
