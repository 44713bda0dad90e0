// item_owner: what the item bag and its item kinds ask of the player that owns them, and
// what a feature that pays, charges or answers its player needs: all the turret manager
// asks (turret/turret_owner.h: identity, seat, wallet and the bag's entry), the messenger
// (play/player_messenger.h), the saved counts the room features keep (play/player_counts.h),
// the turret manager itself, the play mode's proxy and its gold change, an item put into,
// used from or cleared out of the bag, the tombola's drop, the task counters, the skill
// bonuses, the card-use counts, the log writers' view, the host's level gains and consume
// answers, the dragon palace's dimensity, the idle time, the lobby and the few records of
// the player's play that a feature adds to. The player (logic_player)
// implements it and binds its bag to it; a caller that holds the player but not its class
// reaches it through item_owner_of. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include "game_brinemor/play/player_counts.h"
#include "game_brinemor/play/player_messenger.h"
#include "game_brinemor/turret/turret_owner.h"

class game_sys_mgr;
class i_game_player;

namespace fish_space {

class check_map;
class logic_item_bag;
class FishPlayerProxyBase;
class TurretMgr;
struct HitRewardEventData;
class logic_player;
class log_player;
class player_lobby;

class item_owner : public turret_owner, public play::player_messenger, public play::player_counts {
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

  // The play mode's proxy (player/player_proxy.h): its gold, shots and saving; null before
  // the entry made the default one. A match or palace record that is the player's mode
  // becomes it here.
  virtual const boost::shared_ptr<FishPlayerProxyBase>& mode_proxy() const = 0;
  virtual void set_mode_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) = 0;
  // A bag item by the bag's own add, after its item and category effects; false when the
  // bag refuses it.
  virtual bool add_to_bag(int32_t item_id, int64_t count, int32_t reason, const std::string& text) = 0;
  // Takes every one of a bag item out with `reason`, with its item record; false when the
  // bag holds none.
  virtual bool clear_bag_item(int32_t item_id, int32_t reason) = 0;
  // The host's level gains of the player, and its answer to the host's consume request.
  virtual void gain_player_levels(int32_t levels) = 0;
  virtual void answer_consume_request(int32_t result, int32_t item_id, int32_t count, const std::string& text) = 0;
  // Dimensity (the dragon palace keeps the balance): the player's counters, the change
  // announced (to the table when notify_table and seated, else to the player when
  // notify_self), its money record and event 18. True.
  virtual bool change_palace_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self) = 0;
  // The "VipexpDecayRateCheck" map: the VIP experience items' decay steps of the day.
  virtual check_map& vip_exp_decay_checks() const = 0;
  // The new-player guide's step 15 (a medium exchange): non-zero when it was recorded now
  // or before.
  virtual int64_t mark_new_player_step15() = 0;
  // The lobby the player entered through; null before the entry.
  virtual player_lobby* entered_lobby() const = 0;
  // The idle kick's time back to 0 (a settlement the player did not ask for).
  virtual void reset_idle_time() = 0;
  // The gold of a ranked torpedo, for the period's statistics ("torpedo_gold").
  virtual void count_torpedo_gold(int64_t gold) = 0;
  // The bullet whose kill of a bomb fish waits for its bomb settlement (the player's pending
  // bomb bullet).
  virtual void hold_bomb_bullet(int32_t bullet_id) = 0;
};

// The item owner of a player (player/player_doors.cpp).
item_owner& item_owner_of(logic_player& player);
// The player's item bag; null before the player made it.
logic_item_bag* bag_of(const logic_player& player);
const item_owner& item_owner_of(const logic_player& player);
// The same for a player that may be absent (a lobby's online lookup); null for null.
item_owner* item_owner_or_null(logic_player* player);
// The item owner a host player is bound to; null for a null or unbound host player.
item_owner* item_owner_of(i_game_player* host);
// The player itself, as a play event carries it (play/play_events.h), for a caller that
// fires one; null for a null or unbound host player.
logic_player* logic_of(i_game_player* host);
// The item owner whose registry `systems` is; null for none.
item_owner* item_owner_of(game_sys_mgr* systems);
// The player whose log_view() `view` is, as a play event carries it; null for any other
// log_player.
logic_player* logic_of(log_player& view);

}  // namespace fish_space
