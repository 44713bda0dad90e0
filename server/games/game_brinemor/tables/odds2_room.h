// Room laser and formation settings; loaded and not read.
// Loaded from "../Config/Odds2_Room.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Odds2_Room_FIELDS(F)  \
  F(Int, RoomID)              \
  F(Int, LaserAdd)            \
  F(Int, LaserReduce)         \
  F(Int, FormationAdd)        \
  F(Int, FormationReduce)

BRINE_XML_TABLE(Odds2_Room, RoomID, Odds2_Room_FIELDS)
