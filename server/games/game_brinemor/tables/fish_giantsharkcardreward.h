// Giant-shark key lottery wins by key kind 1 to 3.
// Loaded from "../Config/Fish_GiantSharkCardReward.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_GiantSharkCardReward_FIELDS(F)  \
  F(Int, ID)                                 \
  F(Int, KeyType)                            \
  F(Int, MinGold)                            \
  F(Int, MaxGold)                            \
  F(Int, Weight)

BRINE_XML_TABLE(Fish_GiantSharkCardReward, ID, Fish_GiantSharkCardReward_FIELDS)
