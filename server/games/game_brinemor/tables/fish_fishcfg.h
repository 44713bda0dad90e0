// Fish kinds: looks, score rules, flags and sizes, keyed by fish kind id.
// Loaded from "../Config/Fish_FishCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// This list makes no code until BRINE_XML_TABLE passes it a macro as `F`, which then gets the kind
// and name of each column. A new column is therefore one more `F(...)` entry, and the kind must
// fit the text in the table: `Score` is one integer, while `ShowScore` and `CanHitByBulletHead`
// are kept as text. Each entry but the last ends in a backslash; a `//` comment inside the list
// would swallow the entries after it, because lines are joined before comments are removed.
#define Fish_FishCFG_FIELDS(F)  \
  F(Int, ID)                    \
  F(Text, FishName)             \
  F(Int, ModelID)               \
  F(Int, Score)                 \
  F(Int, FishPoints)            \
  F(IntList, Dimensity)         \
  F(Int, Type)                  \
  F(Int, DropGem)               \
  F(Int, ShowRadius)            \
  F(Int, Layer)                 \
  F(Bool, CanNetHit)            \
  F(IntList, ServerDieParam)    \
  F(FloatList, DieEffectParam)  \
  F(Int, DieEffect)             \
  F(Bool, ShockScreen)          \
  F(Int, DropGold)              \
  F(Int, EffectType)            \
  F(Int, GoldPlate)             \
  F(Int, ScreenPlate)           \
  F(IntList, DieSoundID)        \
  F(Bool, ShowBook)             \
  F(Text, BookIcon)             \
  F(Float, BookScale)           \
  F(Text, BookName)             \
  F(Text, BookInfo)             \
  F(Bool, IsBOSS)               \
  F(Bool, IsFrozen)             \
  F(Bool, IsLottery)            \
  F(Bool, ShowStar)             \
  F(Float, Radius)              \
  F(Int, DisplayItem)           \
  F(IntList, ItemBubble)        \
  F(IntList, ChatBubble)        \
  F(IntList, ChatOffset)        \
  F(Float, ItemBubbleScale)     \
  F(Bool, CanBomb)              \
  F(Int, ShowIndex)             \
  F(Int, ShowType)              \
  F(Text, ShowScore)            \
  F(Int, BombRange)             \
  F(Text, CanHitByBulletHead)   \
  F(Int, ScoreType)             \
  F(IntList, TimesRange)        \
  F(Int, KillAndSendScore)

// The second argument names the key column and must be spelled as in the list, here `ID`, the fish
// kind id.
BRINE_XML_TABLE(Fish_FishCFG, ID, Fish_FishCFG_FIELDS)
