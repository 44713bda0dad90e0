// Arena kill tasks, grouped by `Group` 1 to G.
// Loaded from "../Config/Fish_ArenaTaskCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_ArenaTaskCFG_FIELDS(F)  \
  F(Int, ID)                         \
  F(Int, Group)                      \
  F(Text, TaskDesc)                  \
  F(Int, fishId)                     \
  F(Int, needCount)                  \
  F(Int, Type)                       \
  F(Int, TaskReward)                 \
  F(Text, TaskRewardDesc1)           \
  F(Text, TaskRewardDesc2)

BRINE_XML_TABLE(Fish_ArenaTaskCFG, ID, Fish_ArenaTaskCFG_FIELDS)
