// player_play_state: the player's plain state between calls that is not saved: its play
// sums until their flush, its seat's settings, the shot waiting for a bomb's settlement
// and its tick's timers. logic_player holds one by value (play_state()). Game thread only.
#pragma once

#include <cstdint>

namespace fish_space {

class TurretMgr;

struct player_play_state {
  // The gold caught since the play flush (its task counter), and the net gold of play.
  int64_t catch_gold = 0;
  int64_t play_gold_net = 0;
  // The torpedo value gained today (the bag adds each torpedo's "GoldValue").
  int64_t torpedo_gain = 0;
  // The bullet whose kill of a bomb fish ("Type" 11) waits for its bomb settlement, which
  // reads and clears it; 0 for none.
  int32_t pending_bomb_bullet = 0;
  // The VIP levels bullet powers 2 and 3 need ("BulletPowerLv1NeedVip", "...Lv2NeedVip").
  uint8_t bullet_power_lv1_vip = 0;
  uint8_t bullet_power_lv2_vip = 0;
  bool auto_fire_on = false;
  // Set by the robot manager: the robot leaves at its table's next check.
  bool robot_leave = false;
  // Seconds seated without a shot, towards the idle kick.
  double idle_seconds = 0.0;
  // The tick's timers (player_tick.cpp): the play flush, the currency flush, the store.
  double stats_timer = 0.0;
  double interval_timer = 0.0;
  double timer_30s = 0.0;
  // The player's own turret manager, found at the first seated tick (the player's systems
  // live as long as the player).
  TurretMgr* tick_turrets = nullptr;
};

}  // namespace fish_space
