// What the legendary-fish room's sources share: its days and the player behind a host
// player. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/player/logic_player.h"
#include "sshare/db/bson_doc.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_legendaryfish_grade::days {

inline int64_t today_midnight() { return ToolHelper::get_instance()->getTodayZeroTime(); }
inline int64_t yesterday_midnight() { return getDayZeroTime(-1); }
// {"genTime": the day as a date}.
inline bson_doc day_query(int64_t day) { return bson_doc().add("genTime", bson_date{day * 1000}); }
inline int64_t now() { return static_cast<int64_t>(ToolHelper::get_instance()->getTime()); }
// The logic player bound to the host player; null without one.
inline fish_space::logic_player* logic_of(i_game_player* host) {
  return host ? static_cast<fish_space::logic_player*>(host->get_phandler().get()) : nullptr;
}

}  // namespace fish_legendaryfish_grade::days
