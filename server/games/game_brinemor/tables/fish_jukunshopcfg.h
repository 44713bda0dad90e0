// Kun-shop articles by card kind, rows 1 to N.
// Loaded from "../Config/Fish_JuKunShopCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_JuKunShopCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Int, Type)                       \
  F(Text, ShopName)                  \
  F(Int, ShopItem)                   \
  F(Int, ShopNumber)                 \
  F(Int, NeedKunCoin)                \
  F(Int, Weight)

BRINE_XML_TABLE(Fish_JuKunShopCFG, ID, Fish_JuKunShopCFG_FIELDS)
