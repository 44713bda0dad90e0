// looks_mgr: the core's per-player manager of the player's looks: the head and frame it
// shows and their sync to the host, the turret and wing it plays with and their hand-over
// to the turret manager, and the entry's repair of all four. It acts on its player's saved
// fields; the player holds it and forwards its named operations to it. Host's calling
// thread only.
#pragma once

#include <cstdint>

namespace fish_space {

class item_owner;
class logic_player;

class looks_mgr {
 public:
  explicit looks_mgr(logic_player& player) : player_(player) {}
  looks_mgr(const looks_mgr&) = delete;
  looks_mgr& operator=(const looks_mgr&) = delete;

  // Head and frame: 2 unless both are M_ItemCFG items of category 5 and 6, 86 unless both
  // are held, else 1; a change of either reaches the host (sync_head_frame, not silent).
  int change_head(int32_t head_id, int32_t frame_id);
  // 86 (nothing changed) for a turret or wing other than 0 the manager does not hold. Else
  // "WingID" is the wing (0 takes it off) and, for turret 0, 1 without more. Otherwise
  // "TurretID" is the turret, a seated player's rate is held to the turret level and the
  // room, sync_turret_to_mgr, send_change_turret_result, and at the top turret level in a
  // room whose rate comes from the turret the skill-4 bonus becomes the rate; 1.
  int change_turret(int32_t turret_id, int32_t wing_id);
  // Hands "TurretID" (1 without a Fish_TurretSetCFG row) and "WingID" (0 without a
  // Fish_TurretWingCFG row) to the turret manager, then fires event 17.
  void sync_turret_to_mgr();
  // The host gets "headid" and "frameid"; unless silent, a real player also fires event 12
  // {head, frame}.
  void sync_head_frame(bool silent);
  // Entry repairs: a turret above the base one that no turret item names becomes the base
  // turret (handed to the manager); a head or frame without an M_ItemCFG row, or whose
  // default item is not held, is given the default item (reason 160) and shows it.
  void check_turret_id();
  void check_head_frame();

 private:
  // The player's doors.
  item_owner& owner() const;

  logic_player& player_;
};

// The looks of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
looks_mgr& looks_of(logic_player& player);

}  // namespace fish_space
