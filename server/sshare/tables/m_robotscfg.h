// Rank-robot entry plans, rows 1 to N; reloaded at run time on request.
// Loaded from "../Config/M_RobotsCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_RobotsCFG_FIELDS(F)  \
  F(Int, ID)                   \
  F(Int, RankingTyep)          \
  F(IntList, Time)             \
  F(IntList, NumberOfRobots)   \
  F(Int, Min)                  \
  F(Int, Max)                  \
  F(Int, CreateHisCountMin)    \
  F(Int, CreateHisCountMax)

BRINE_XML_TABLE(M_RobotsCFG, ID, M_RobotsCFG_FIELDS)
