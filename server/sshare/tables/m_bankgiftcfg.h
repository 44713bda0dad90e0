// Bank-gift table: weighted recharge offers for players without gold; keys 1 to N.
// Loaded from "../Config/M_BankGiftCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_BankGiftCFG_FIELDS(F)  \
  F(Int, ID)                     \
  F(IntList, RechangId)          \
  F(Int, Weight)                 \
  F(Int, Multiple)

BRINE_XML_TABLE(M_BankGiftCFG, ID, M_BankGiftCFG_FIELDS)
