// Kill-drop table: the drop rows that the fish odds table names by number.
// Loaded from "../Config/M_DropCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define M_DropCFG_FIELDS(F)  \
  F(Int, ID)                 \
  F(Int, Type)               \
  F(IntList, dropInfo)       \
  F(Int, starRate)           \
  F(Int, EndRate)            \
  F(IntList, DropCount)      \
  F(Int, OtherTypes)

BRINE_XML_TABLE(M_DropCFG, ID, M_DropCFG_FIELDS)
