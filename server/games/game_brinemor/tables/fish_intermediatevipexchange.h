// Medium-room exchange defaults by VIP level + 1.
// Loaded from "../Config/Fish_IntermediateVipExchange.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_IntermediateVipExchange_FIELDS(F)  \
  F(Int, ID)                                    \
  F(Int, VipLevel)                              \
  F(Int, Experience)                            \
  F(Int, BasicProbability)                      \
  F(Int, Itemcount)

BRINE_XML_TABLE(Fish_IntermediateVipExchange, ID, Fish_IntermediateVipExchange_FIELDS)
