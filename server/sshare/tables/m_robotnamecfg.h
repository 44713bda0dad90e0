// Rank-robot profiles, rows 1 to N without gaps.
// Loaded from "../Config/M_RobotNameCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_RobotNameCFG_FIELDS(F)  \
  F(Int, index)                   \
  F(Text, NickName)               \
  F(Int, PlayerId)                \
  F(Int, Vip)                     \
  F(Int, Head)                    \
  F(Int, HeadFrame)               \
  F(Int, Gold)                    \
  F(Int, TurretID)                \
  F(Int, WingID)                  \
  F(IntList, Items)

BRINE_XML_TABLE(M_RobotNameCFG, index, M_RobotNameCFG_FIELDS)
