// Composition table: what one composition consumes and produces.
// Loaded from "../Config/M_Synthesis.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_Synthesis_FIELDS(F)  \
  F(Int, Id)                   \
  F(Int, Type)                 \
  F(Int, needItem)             \
  F(Int, needCount)            \
  F(Text, ItemName)            \
  F(Int, itemId)               \
  F(Int, itemCount)

BRINE_XML_TABLE(M_Synthesis, Id, M_Synthesis_FIELDS)
