// Dragon-palace exchanges: prices, discounts and weighted rewards.
// Loaded from "../Config/Fish_SquamaExchangeCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_SquamaExchangeCFG_FIELDS(F)  \
  F(Int, ID)                              \
  F(Int, Price)                           \
  F(IntList, DiscountGift)                \
  F(IntList, SalePrice)                   \
  F(Int, FinalPrice)                      \
  F(IntList, RewardList)                  \
  F(IntList, RewardCount)                 \
  F(IntList, Rate)                        \
  F(Text, GoldIcon)

BRINE_XML_TABLE(Fish_SquamaExchangeCFG, ID, Fish_SquamaExchangeCFG_FIELDS)
