// Tombola drop chance by recharge and ticket total, rows 1 to N.
// Loaded from "../Config/Fish_TelephoneBillDropCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TelephoneBillDropCFG_FIELDS(F)  \
  F(Int, Id)                                 \
  F(Int, RechargeLimit)                      \
  F(IntList, HistoricalCharges)

BRINE_XML_TABLE(Fish_TelephoneBillDropCFG, Id, Fish_TelephoneBillDropCFG_FIELDS)
