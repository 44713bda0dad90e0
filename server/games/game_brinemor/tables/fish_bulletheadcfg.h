// Warheads, torpedoes and gold bags by item id: their gold draws and tombola drops.
// Loaded from "../Config/Fish_BulletHeadCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_BulletHeadCFG_FIELDS(F)  \
  F(Int, ID)                          \
  F(Text, Name)                       \
  F(Int, AttackMode)                  \
  F(Int, GemPrice)                    \
  F(Int, BallPrice)                   \
  F(Int, GoldKillMin)                 \
  F(Int, GoldKillMax)                 \
  F(Int, Threshold)                   \
  F(IntList, RandParam)               \
  F(IntList, NoContributeRandParam)   \
  F(IntList, EverydayBuff)            \
  F(Int, GoldUseMin)                  \
  F(Int, GoldUseMax)                  \
  F(IntList, TelephoneDrop)           \
  F(Int, NotifyMsgCond)

BRINE_XML_TABLE(Fish_BulletHeadCFG, ID, Fish_BulletHeadCFG_FIELDS)
