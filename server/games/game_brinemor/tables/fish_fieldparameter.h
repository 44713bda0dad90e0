// Per-room field parameters of buff types 1 and 2.
// Loaded from "../Config/Fish_FieldParameter.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_FieldParameter_FIELDS(F)  \
  F(Int, ID)                           \
  F(Int, RoomId)                       \
  F(Int, BuffType)                     \
  F(Int, Number)                       \
  F(Int, RateOfReturn)                 \
  F(Int, Probability)

BRINE_XML_TABLE(Fish_FieldParameter, ID, Fish_FieldParameter_FIELDS)
