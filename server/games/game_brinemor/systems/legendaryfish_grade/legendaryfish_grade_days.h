// What the legendary-fish room's sources share: its day query and the clock. Game thread
// only.
#pragma once

#include <cstdint>

#include "sshare/db/bson_doc.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_legendaryfish_grade::days {

// {"genTime": the day as a date}.
inline bson_doc day_query(int64_t day) { return bson_doc().add("genTime", bson_date{day * 1000}); }
inline int64_t now() { return static_cast<int64_t>(ToolHelper::get_instance()->getTime()); }

}  // namespace fish_legendaryfish_grade::days
