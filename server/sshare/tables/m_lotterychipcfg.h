// Lottery chip return by recharge; loaded and not read.
// Loaded from "../Config/M_LotteryChipCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_LotteryChipCFG_FIELDS(F)  \
  F(Int, Recharge)                  \
  F(Int, RechargeUp)                \
  F(Int, RetChipRate)               \
  F(Int, QuickDeduction)

BRINE_XML_TABLE(M_LotteryChipCFG, Recharge, M_LotteryChipCFG_FIELDS)
