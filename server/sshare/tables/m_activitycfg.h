// Activity list; loaded and not read.
// Loaded from "../Config/M_ActivityCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

// Describes an activity row as pairs of kind and name, each handed to the macro passed as F, so
// one list can serve several expansions. StartTime, EndTime, RecvEndTime and LoginDay are Text,
// while OpenDay and OpenWday are integer lists.
#define M_ActivityCFG_FIELDS(F)       \
  F(Int, ID)                          \
  F(Text, ActivityName)               \
  F(Int, OpenType)                    \
  F(Text, StartTime)                  \
  F(Text, EndTime)                    \
  F(IntList, OpenDay)                 \
  F(Int, ActivityCenter)              \
  F(Int, bit)                         \
  F(Int, ActivitySort)                \
  F(IntList, OpenWday)                \
  F(Text, RecvEndTime)                \
  F(Text, ActivityIcon)               \
  F(Int, CornerMarker)                \
  F(TextList, ActivityTips)           \
  F(Int, ActivityType)                \
  F(Int, RechargeRMB)                 \
  F(Int, VipLevel)                    \
  F(Text, LoginDay)                   \
  F(Int, PayId)                       \
  F(IntList, RewardList)              \
  F(IntList, RewardCount)             \
  F(Text, ActivityRewardMailTitle)    \
  F(Text, ActivityRewardMailContent)  \
  F(Int, ReceiveWay)

// The list macro goes in by bare name: with no parenthesis after it, the preprocessor leaves it
// unexpanded at this point.
BRINE_XML_TABLE(M_ActivityCFG, ID, M_ActivityCFG_FIELDS)
