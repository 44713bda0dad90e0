// Turret levels 1 to N (the row count is the highest level) and the step to the next.
// Loaded from "../Config/Fish_TurretLevelCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_TurretLevelCFG_FIELDS(F)  \
  F(Int, ID)                           \
  F(Int, OpenRate)                     \
  F(Int, AwardGold)                    \
  F(Int, OneTickUp)                    \
  F(Int, ShotsBuff)                    \
  F(Text, LevelUpIcon)                 \
  F(Int, UpType)                       \
  F(Int, UpRate)                       \
  F(Int, NeedLucky)                    \
  F(IntList, NeedItems)                \
  F(IntList, NeedCount)                \
  F(IntList, ExtraUpgrade)             \
  F(Int, DropAttenuates)               \
  F(IntList, DailyQuestGroup)          \
  F(Int, DropLimit)                    \
  F(IntList, TaskItems)                \
  F(IntList, QuantityOfArticles)       \
  F(Int, TaskDisplay)                  \
  F(IntList, UnlockDisplayID)          \
  F(IntList, UnlockDisplayMasks)

BRINE_XML_TABLE(Fish_TurretLevelCFG, ID, Fish_TurretLevelCFG_FIELDS)
