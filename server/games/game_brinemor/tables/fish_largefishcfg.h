// Large-fish rows; the rooms also read their own large-fish files through it.
// Loaded from "../Config/Fish_LargeFishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_LargeFishCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Text, Name)                      \
  F(Int, GeneratorID)                \
  F(Int, FishID)                     \
  F(Text, ImageInfo)                 \
  F(Bool, IsBoss)                    \
  F(Text, BackSound)                 \
  F(Int, Duration)                   \
  F(Int, WarnTime)                   \
  F(Int, FlashTime)                  \
  F(Int, DieTime)

BRINE_XML_TABLE(Fish_LargeFishCFG, ID, Fish_LargeFishCFG_FIELDS)
