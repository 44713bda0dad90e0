// Giant-shark bombers by bomb type + 1: costs and weighted gold and points outcomes.
// Loaded from "../Config/Fish_GiantSharkBomber.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GiantSharkBomber_FIELDS(F)  \
  F(Int, ID)                             \
  F(Text, Name)                          \
  F(Int, ConsumeEnergy)                  \
  F(Int, GoldBombardment)                \
  F(IntList, GoldWeight)                 \
  F(IntList, GoldFloat)                  \
  F(IntList, PointWeight)                \
  F(IntList, PointFloat)                 \
  F(IntList, GiftPointWeight)            \
  F(IntList, GiftPointFloat)

BRINE_XML_TABLE(Fish_GiantSharkBomber, ID, Fish_GiantSharkBomber_FIELDS)
