// item_owner: what the item bag and its item kinds ask of the player that owns them, and
// what a feature that pays, charges or answers its player needs: all the turret manager
// asks (turret/turret_owner.h: identity, seat, wallet and the bag's entry), the messenger
// (play/player_messenger.h), the turret manager itself, the gold change through the play
// mode, an item used from the bag, the tombola's drop, the task counters, the skill
// bonuses, the card-use counts and the log writers' view. The player (logic_player)
// implements it and binds its bag to it; a caller that holds the player but not its class
// reaches it through item_owner_of. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/play/player_messenger.h"
#include "game_brinemor/turret/turret_owner.h"

class game_sys_mgr;
class i_game_player;

namespace fish_space {

class TurretMgr;
struct HitRewardEventData;
class logic_player;
class log_player;

class item_owner : public turret_owner, public play::player_messenger {
 public:
  // Card uses counted for the day's items record: lock, violent, call-up, freeze.
  struct item_use_counts {
    uint16_t lock = 0, violent = 0, call = 0, froze = 0;
  };

  // The player's own systems, where a feature finds the per-player system it declared.
  virtual game_sys_mgr* get_systems() = 0;
  // Null while the player's systems are not made.
  virtual boost::shared_ptr<TurretMgr> get_turret_mgr() const = 0;
  // The play mode's gold change (the mode proxy's changeGold); false without a proxy.
  virtual bool change_gold_via_proxy(int64_t delta, int32_t reason, bool notify) = 0;
  // Takes `count` of an item from the bag with `reason` (the bag's own use): 1 done, 2
  // failed.
  virtual int use_item(int32_t item_id, int32_t count, int32_t reason) = 0;
  // The end time of a timed bag item; 0 when it has none.
  virtual int64_t get_item_end_time(int item_id) const = 0;
  // The item a kill by an item bullet costs: one of `item_id` taken from the bag with
  // `reason`, once per kill record. True when taken now or before for this record; false,
  // with nothing taken, when the bag lacks it.
  [[nodiscard]] virtual bool take_kill_item(int32_t item_id, int32_t reason, HitRewardEventData& reward) = 0;
  // From the server side: a robot is dropped by its table; a real player leaves and is
  // sent packetl2c_leave_table_result.
  virtual void force_leave_table() = 0;
  // The tickets of a drop of `amount` the tombola's limit lets through.
  virtual int32_t roll_tombola_drop(int32_t amount, bool by_table) = 0;
  // A task counter of the player (logic_player::add_task_progress).
  virtual void add_task_progress(int32_t kind, int64_t amount, int64_t param1, int64_t param2) = 0;
  // The turret manager's bonus of a skill; 0 without a turret manager.
  virtual int get_skill_addition(int skill_id) const = 0;
  // The gold value of torpedoes received, for the period's statistics.
  virtual void add_torpedo_gain(int32_t gold) = 0;
  virtual item_use_counts& get_item_use_counts() = 0;
  // What the log writers read of the player.
  virtual log_player& log_view() = 0;
};

// The item owner of a player (player/player_doors.cpp).
item_owner& item_owner_of(logic_player& player);
const item_owner& item_owner_of(const logic_player& player);
// The item owner a host player is bound to; null for a null or unbound host player.
item_owner* item_owner_of(i_game_player* host);
// The item owner whose registry `systems` is; null for none.
item_owner* item_owner_of(game_sys_mgr* systems);

}  // namespace fish_space
