// Named robot settings (`Value` by the text `Key`); "IsOpen" switches table robots.
// Loaded from "../Config/Fish_RobotCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_RobotCFG_FIELDS(F)  \
  F(Text, Key)                   \
  F(Int, Value)

BRINE_XML_TABLE(Fish_RobotCFG, Key, Fish_RobotCFG_FIELDS)
