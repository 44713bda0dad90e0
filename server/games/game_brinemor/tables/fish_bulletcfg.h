// Bullet kinds that robots fire; robot bullets keep a pointer to their row.
// Loaded from "../Config/Fish_BulletCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_BulletCFG_FIELDS(F)  \
  F(Int, ID)                      \
  F(Text, Name)                   \
  F(Int, BulletType)              \
  F(Int, ResType)                 \
  F(Text, ResName)                \
  F(Int, Color)                   \
  F(Float, Scale)                 \
  F(FloatList, Collider)          \
  F(Int, BulletCount)             \
  F(Int, HitType)                 \
  F(Int, HitEffectID)             \
  F(Int, HitSoundID)              \
  F(Int, NetEffect)               \
  F(Int, NetSize)                 \
  F(Float, NetScale)              \
  F(Int, NetCount)                \
  F(Int, NetHitCount)             \
  F(Int, Speed)                   \
  F(IntList, Param)               \
  F(Float, Radius)

BRINE_XML_TABLE(Fish_BulletCFG, ID, Fish_BulletCFG_FIELDS)
