// Activity exchanges; loaded and not read.
// Loaded from "../Config/M_ActivExchange.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_ActivExchange_FIELDS(F)  \
  F(Int, ID)                       \
  F(IntList, ExchangeItems)        \
  F(IntList, QuantityRequired)     \
  F(Int, GetItems)                 \
  F(Int, GetQuantity)

BRINE_XML_TABLE(M_ActivExchange, ID, M_ActivExchange_FIELDS)
