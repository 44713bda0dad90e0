// Legendary-kun ranking reward bands (type 1 rows are read).
// Loaded from "../Config/Fish_JuKunPaiHangCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_JuKunPaiHangCFG_FIELDS(F)  \
  F(Int, ID)                            \
  F(Int, Type)                          \
  F(Int, Time)                          \
  F(Int, StartRank)                     \
  F(Int, EndRank)                       \
  F(IntList, Reward)

BRINE_XML_TABLE(Fish_JuKunPaiHangCFG, ID, Fish_JuKunPaiHangCFG_FIELDS)
