// Golden-fish lottery levels: the pool needed for a draw at each level.
// Loaded from "../Config/Fish_FreeLotteryCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_FreeLotteryCFG_FIELDS(F)  \
  F(Int, ID)                           \
  F(Text, Info)                        \
  F(Int, BaseGold)                     \
  F(Int, LotteryValue)                 \
  F(TextList, AwardItem1)              \
  F(TextList, AwardItem2)              \
  F(TextList, AwardItem3)              \
  F(TextList, AwardItem4)              \
  F(TextList, AwardItem5)              \
  F(TextList, AwardItem6)

BRINE_XML_TABLE(Fish_FreeLotteryCFG, ID, Fish_FreeLotteryCFG_FIELDS)
