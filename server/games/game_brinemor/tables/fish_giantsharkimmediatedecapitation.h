// Giant-shark immediate-decapitation outcomes, rows 1 to N.
// Loaded from "../Config/Fish_GiantSharkImmediateDecapitation.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// The two weight columns stand side by side in each row, so one set of score ranges and rewards
// can be drawn with either weighting. A new outcome needs a value for both.
#define Fish_GiantSharkImmediateDecapitation_FIELDS(F)  \
  F(Int, ID)                                            \
  F(Text, Name)                                         \
  F(Int, MinimumIntegral)                               \
  F(Int, MaximumIntegral)                               \
  F(Int, DismantlingWeight)                             \
  F(Int, LeopardWeight)                                 \
  F(Int, Gold)                                          \
  F(Int, AdditionalRewards)                             \
  F(Int, RewardCard)                                    \
  F(Text, DisplayCardType)

// Keyed by the row number `ID`, not by a score, so finding the row for a score means comparing it
// with the ranges.
BRINE_XML_TABLE(Fish_GiantSharkImmediateDecapitation, ID, Fish_GiantSharkImmediateDecapitation_FIELDS)
