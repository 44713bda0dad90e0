// Giant-shark card-hand outcomes with a weight per player category, rows 1 to N.
// Loaded from "../Config/Fish_GiantSharkIntegral.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// The weight columns come in two sets of six, the second with the suffix 1 and in the same order.
// `NewGiftWeight` pairs with `NewGiftWeight1`, and `OnListWeight` with `OnListWeight1`. Keep the
// sets parallel when a player category is added or removed, since each category has its own column
// and not an entry in a list.
#define Fish_GiantSharkIntegral_FIELDS(F)  \
  F(Int, ID)                               \
  F(Text, Name)                            \
  F(Int, MinimumIntegral)                  \
  F(Int, MaximumIntegral)                  \
  F(Int, Gold)                             \
  F(Int, AdditionalRewards)                \
  F(Int, RewardCard)                       \
  F(Int, DisplaySort)                      \
  F(Text, DisplayCardType)                 \
  F(Int, NewGiftWeight)                    \
  F(Int, NewWeight)                        \
  F(Int, GiftWeight)                       \
  F(Int, ComWeight)                        \
  F(Int, NorWeight)                        \
  F(Int, OnListWeight)                     \
  F(Int, NewGiftWeight1)                   \
  F(Int, NewWeight1)                       \
  F(Int, GiftWeight1)                      \
  F(Int, ComWeight1)                       \
  F(Int, NorWeight1)                       \
  F(Int, OnListWeight1)

// `ID` is the key; `DisplaySort` is an ordinary column and does not affect lookup.
BRINE_XML_TABLE(Fish_GiantSharkIntegral, ID, Fish_GiantSharkIntegral_FIELDS)
