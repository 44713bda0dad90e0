// Fish odds by fish kind: kill rates and their buff variants, pools and drops.
// Loaded from "../Config/Fish_OddsCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// The `HitRate` family holds integer lists, not single rates, with a separate column for each
// variant; a new variant is a new column. `ActivityId` is a single integer, so a row can tie its
// `ActivityDropItems` to one activity at most, apart from the ordinary `DropItems`.
#define Fish_OddsCFG_FIELDS(F)     \
  F(Int, ID)                       \
  F(Text, FishName)                \
  F(IntList, HitRate)              \
  F(IntList, HitRateHeaven)        \
  F(IntList, HitRateHeavenBuff)    \
  F(IntList, HitRateBuff)          \
  F(IntList, HitRateDBuff)         \
  F(IntList, HitRatePersonalBuff)  \
  F(IntList, HitRateHell)          \
  F(IntList, HitRateHellBuff)      \
  F(IntList, FirstHitBuff)         \
  F(Int, StarRate)                 \
  F(IntList, DropItems)            \
  F(IntList, ExtraDrop)            \
  F(Int, BigPool)                  \
  F(Int, PlayPool)                 \
  F(Int, NoviceBuff)               \
  F(Int, RechargeBuff)             \
  F(IntList, FirstBuff)            \
  F(IntList, Group)                \
  F(Int, ActivityId)               \
  F(IntList, ActivityDropItems)    \
  F(IntList, rate)                 \
  F(Int, Squama)

// The key `ID` is the fish kind, as in Fish_FishCFG, so one id finds both rows.
BRINE_XML_TABLE(Fish_OddsCFG, ID, Fish_OddsCFG_FIELDS)
