// Recharge table: one row per recharge item. The web service reads the same file form.
// Loaded from "../Config/M_RechangeCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Spells out a recharge row as kind and name pairs that F turns into code. Names are
// case-sensitive: needlevel is an integer list and NeedLevel a single integer, so swapping them
// changes the type a reader gets. ItemID and ItemCount are lists, whereas Count is one integer;
// PackageProbability is the one list of floats.
#define M_RechangeCFG_FIELDS(F)     \
  F(Int, ID)                        \
  F(Text, Name)                     \
  F(Text, Desc)                     \
  F(Int, ActivityId)                \
  F(Text, Icon)                     \
  F(Text, StartTime)                \
  F(Text, EndTime)                  \
  F(Int, Group)                     \
  F(IntList, needlevel)             \
  F(Int, NeedVIP)                   \
  F(Int, Type)                      \
  F(Int, Price)                     \
  F(Int, DiamondPrice)              \
  F(Int, NeedLevel)                 \
  F(Int, FirstGold)                 \
  F(Int, FirstTicket)               \
  F(Int, VIPExp)                    \
  F(Int, Index)                     \
  F(Int, LastGift)                  \
  F(Int, NextGift)                  \
  F(Int, ShopType)                  \
  F(Int, CumulativeRecharge)        \
  F(IntList, ItemID)                \
  F(IntList, ItemCount)             \
  F(Int, Count)                     \
  F(Int, DailyGiftPackage)          \
  F(Int, TimeLimit)                 \
  F(Int, Category)                  \
  F(Int, BuffID)                    \
  F(Int, RebateValue)               \
  F(Int, HotIcon)                   \
  F(FloatList, PackageProbability)  \
  F(Int, Originalprice)             \
  F(Int, GOLDOriginalprice)         \
  F(Int, DiamondsOriginalprice)     \
  F(Int, GiftCeiling)               \
  F(Int, LowerGiftLimit)            \
  F(Int, HighestGain)               \
  F(Int, TipsDisplay)

// ID has to match the spelling of an entry in the field list, so renaming that column means
// editing both places, as well as the code that reads it.
BRINE_XML_TABLE(M_RechangeCFG, ID, M_RechangeCFG_FIELDS)
