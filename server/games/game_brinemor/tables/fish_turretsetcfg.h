// Turret kinds a player owns: skills, additions and the robots' bullet choice.
// Loaded from "../Config/Fish_TurretSetCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Each F(kind, name) line declares one field, and the list does nothing until BRINE_XML_TABLE
// below receives its name and supplies F. Every line but the last must end in a backslash, or the
// macro stops there. A // comment inside the list would swallow the fields after it, since the
// lines are joined before comments are removed.
#define Fish_TurretSetCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Int, SetID)                      \
  F(Text, Name)                      \
  F(Int, MinRate)                    \
  F(Int, MaxRate)                    \
  F(Int, Grade)                      \
  F(Int, VipClear)                   \
  F(Int, VipGet)                     \
  F(IntList, ItemID)                 \
  F(IntList, EffectType)             \
  F(IntList, RandomEffect)           \
  F(Int, TurretID)                   \
  F(Int, Velocity)                   \
  F(Int, LockingPower)               \
  F(Int, RagePower)                  \
  F(Int, SelfBulletID)               \
  F(Int, OtherBulletID)              \
  F(Int, PowerBulletID)              \
  F(Int, AddRate)                    \
  F(Int, MaxPower)                   \
  F(Int, PowerBuff)                  \
  F(Int, FireSpeed)                  \
  F(IntList, FireItemSpeed)          \
  F(Int, Route)                      \
  F(Int, TopLevel)                   \
  F(Int, LvUpItem)                   \
  F(Int, LvUpCount)                  \
  F(IntList, ResetReturnCount)       \
  F(IntList, BatteryLv)              \
  F(IntList, MultipleUpper)          \
  F(IntList, AddValue)

// Rows are keyed by ID; SetID is an ordinary field, so a lookup by key must pass the ID of the
// row.
BRINE_XML_TABLE(Fish_TurretSetCFG, ID, Fish_TurretSetCFG_FIELDS)
