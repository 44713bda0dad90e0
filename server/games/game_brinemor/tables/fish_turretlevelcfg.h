// Turret levels and the step to the next: rows 1 to N, and a row 0 for a new player's
// level when the set has one; each row holds the cost of its level's step up.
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

// The highest turret level: the row count, less the level-0 row when the table has one;
// counted again only when the table's generation moved (a shot asks for it).
inline int topTurretLevel() {
  const Fish_TurretLevelCFG* table = Fish_TurretLevelCFG::instance();
  static unsigned counted_generation = 0;
  static int top = -1;
  if (top < 0 || counted_generation != table->generation()) {
    counted_generation = table->generation();
    top = static_cast<int>(table->getSize()) - (table->getData(0) ? 1 : 0);
  }
  return top;
}
