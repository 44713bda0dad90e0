// Daily chip limit by account age; declared, never loaded.
// Its file would be "../Config/M_StarLotteryVIPChipEachDayLimitCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_StarLotteryVIPChipEachDayLimitCFG_FIELDS(F)  \
  F(Int, CreateDays)                                   \
  F(Int, GetMaxChip)

BRINE_XML_TABLE(M_StarLotteryVIPChipEachDayLimitCFG, CreateDays, M_StarLotteryVIPChipEachDayLimitCFG_FIELDS)
