// Inside player ids, one row per player.
// Loaded from "../Config/M_InsideId.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_InsideId_FIELDS(F)  \
  F(Int, Id)                  \
  F(Int, PlayerId)

BRINE_XML_TABLE(M_InsideId, Id, M_InsideId_FIELDS)
