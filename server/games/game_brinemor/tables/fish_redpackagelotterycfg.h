// Red-envelope contents, rows 1 to N.
// Loaded from "../Config/Fish_RedPackagelotteryCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_RedPackagelotteryCFG_FIELDS(F)  \
  F(Int, Id)                                 \
  F(Int, RedPageItem)                        \
  F(Int, RedPageQuantity)                    \
  F(Int, Weight)

BRINE_XML_TABLE(Fish_RedPackagelotteryCFG, Id, Fish_RedPackagelotteryCFG_FIELDS)
