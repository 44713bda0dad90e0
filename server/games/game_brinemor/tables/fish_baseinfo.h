// Named game constants (`Value` by the text `Key`), and the out-fish parameters of the spawners
// that initOutFishParams copies from it once at start-up.
// Loaded from "../Config/Fish_BaseInfo.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_BaseInfo_FIELDS(F)  \
  F(Text, Key)                   \
  F(Int, Value)

BRINE_XML_TABLE(Fish_BaseInfo, Key, Fish_BaseInfo_FIELDS)

// The Value of the key; 0, with requireData's error line, when the table has no such row.
int32_t base_info_value(const char* key);

// Out-fish parameters of the normal and pirate spawners, set once by initOutFishParams.
extern int g_MinOutFish;         // lower bound of a scene's random target fish count (25)
extern int g_MaxOutFish;         // upper bound of that target (45)
extern float g_OutFishInterval;  // seconds between two spawn checks (1.0)
extern int g_OutFishCount;       // most fish one check adds (3)

// Copies "MinOutFish", "MaxOutFish", "OutFishInterval" (milliseconds, held in seconds) and
// "OutFishCount" from the loaded Fish_BaseInfo; a missing key leaves its parameter as it was.
void initOutFishParams();
