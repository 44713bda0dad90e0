// room_rules: the steps of the play roads that a room kind changes, as one plug-in chosen
// per room from its Fish_RoomCFG row: the rules registered for its "RoomID" and those
// registered for its "RoomType" (a grade room of the chip palace's type has both), each
// left out the default rules of the normal rooms. The system that owns a room registers
// its rules in its init or its feature's registration hook; the kill, seat, fire and notice roads, the room's recompute and
// the fish ask rules_of_room instead of testing room ids and types. A rules class keeps no
// state of its own and asks its system when called. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

template <class T>
class Tfield;
class field_base;
struct Fish_FishCFGData;
struct Fish_RoomCFGData;

namespace fish_space {
class item_owner;
struct HitRewardEventData;
}  // namespace fish_space

namespace play {

class player_identity;
class player_seat;

// What an open room hands the rules registered for its RoomID at the start-up's binding
// step (logic_lobby::bind_rooms, after the server-wide systems' init and before their
// load): its id and its saved document, on which the rules' system may declare a field
// it holds (the room's jackpot). The room stores such a field with its document.
class room_binding {
 public:
  virtual int32_t bound_room_id() const = 0;
  // A saved 64-bit field declared on the room's document, holding the value the room's
  // stored document has (0 without one or for a stored value that is not a number, logged); null
  // when the room refuses the declaration.
  virtual boost::shared_ptr<Tfield<long long>> declare_saved_int64(const std::string& name) = 0;
  // Declares the system's own 64-bit field on the room's document: it takes the value the
  // room's stored document has (a stored value that is not a number is logged and the field
  // keeps its own), is stored with the document from now on, and is let go when the room
  // goes, so the field outlives the room. False, logged, when the room refuses it.
  virtual bool adopt_saved_int64(const std::string& name, const boost::shared_ptr<Tfield<long long>>& field) = 0;
  // A saved field that the room itself declares on its document, by name (its value is
  // the room's, stored with the document); null when the room has no field of that name.
  virtual boost::shared_ptr<field_base> own_saved_field(const std::string& name) = 0;

 protected:
  ~room_binding() = default;
};

class room_rules {
 public:
  virtual ~room_rules() = default;

  // An operator's point correction from the room's "CheatCheck" (check type and value for
  // the player); the default drops it.
  virtual void apply_point_correction(int32_t /*room_id*/, int32_t /*player_id*/, int32_t /*check_type*/,
                                      int32_t /*check_value*/) const {}
  // Whether the room's special boss announces its group's countdown when it leaves.
  virtual bool announces_boss_countdown() const { return false; }
  // The room's own kill tasks for a kill of the kind, after the tasks of every room.
  virtual void add_kill_quests(fish_space::item_owner& /*player*/, const Fish_FishCFGData& /*fish*/,
                               const Fish_RoomCFGData& /*room*/) const {}
  // Whether the room plays in chips: a kill's payout is the room's chip outlay (and no boss
  // outlay) rather than its gold outlay, a shot that hit nothing goes to the player's
  // abandoned chips, the kill-and-send pool is kept in chips, the gold pools give no hit
  // buffs, and a player without gold is not offered alms.
  virtual bool pays_in_chips() const { return false; }
  // Whether a warhead bullet misses every fish of the room.
  virtual bool refuses_warheads() const { return false; }
  // Whether the room's special boss ("SpecialBoss") gathers the shooters' contributions and
  // boss value from ordinary hits, at the room's "LegendaryFishRate".
  virtual bool feeds_special_boss() const { return false; }
  // Whether a seated player's shots are counted in its play statistics.
  virtual bool counts_shot_statistics() const { return true; }
  // Whether a new player of the room is given the starter gift at its first shot.
  virtual bool gives_starter_gift() const { return false; }

  // The rate a player is seated at: the room's (its rate list, the open rate of the
  // player's turret and its gold) or the turret's (the best skill rate of a top-level
  // turret, else the player's highest open rate; a turret change at the top level then
  // takes the turret's rate bonus as the rate).
  enum class enter_rate { room, turret };
  virtual enter_rate enter_rate_from() const { return enter_rate::room; }
  // What a kill by an execute bullet takes: one of the bag item it was fired for, once per
  // kill, under the execute reason (player/player_room_rules.cpp). False when the player
  // cannot pay it.
  virtual bool take_kill_item(fish_space::item_owner& player, int32_t item_id,
                              fish_space::HitRewardEventData& reward) const;

  // Whether a golden fish's kill hands a share of its gold to the player's lottery.
  virtual bool splits_golden_fish() const { return true; }
  // Whether a boss kill's gold goes into the room's boss statistics.
  virtual bool books_boss_kill_gold() const { return false; }
  // Whether a paid kill raises the reward event (a robot's never does).
  virtual bool fires_reward_event() const { return true; }
  // Whether kills advance the kill tasks.
  virtual bool counts_kill_quests() const { return true; }
  // Whether an ordinary shot costs gold (and feeds the balance and the fired-gold tasks).
  virtual bool shots_cost_gold() const { return true; }
  // Whether a paid shot advances the ordinary rooms' fired-gold task.
  virtual bool counts_gold_fired_task() const { return true; }
  // The world notice's key of a big kill; null: the ordinary rooms' one.
  virtual const char* big_kill_notice_key() const { return nullptr; }
  // Whether the room seats no one: a match room, until its match system reports a match.
  virtual bool refuses_seating() const { return false; }
  // Whether the player's entry waits for a read of the room's own record of him: true when
  // `seated` is kept and runs once that read has answered (at a later tick, or after a
  // bound when the database answers late); false: the player is seated now and `seated`
  // is dropped.
  virtual bool seat_waits(const play::player_identity& /*player*/, std::function<void()>& /*seated*/) const {
    return false;
  }
  // Whether a kill's dimensity (from 300 on) is announced to the world.
  virtual bool notices_dimensity() const { return false; }
  // The player's remaining play time in the room (seconds), which the room list shows;
  // none: the room keeps no such time.
  virtual std::optional<double> left_play_seconds(const fish_space::item_owner& /*player*/) const {
    return std::nullopt;
  }
  // The player's dimensity that the room's seats show; none: the room shows none.
  virtual std::optional<int32_t> seat_dimensity(const fish_space::item_owner& /*player*/) const {
    return std::nullopt;
  }

  // The points that the room's seats show for the player (a match record's score); none:
  // the room shows none.
  virtual std::optional<int32_t> seat_point(const fish_space::item_owner& /*player*/) const {
    return std::nullopt;
  }

  // The boss information the room gives a player seated in it: the live boss's value and
  // the room's rate of it, for the player's record of the room's system (made when he has
  // none). False: the room gives none, or the player has no record or no table.
  virtual bool boss_info(fish_space::item_owner& /*player*/, int32_t& /*score*/, int32_t& /*rate*/) const {
    return false;
  }

  // The binding step, once per open room of this RoomID: the rules' system keeps what it
  // needs of the room (a jackpot declares its saved field here). The default binds nothing.
  virtual void bind_room(room_binding& /*room*/) const {}
  // The room's jackpot, which its scene information, its boss finish notices, the room
  // list and the room's periodic broadcast show; 0 for a room without one.
  virtual int64_t jackpot(int32_t /*room_id*/) const { return 0; }
  // The mean score of a kind whose kill pays a score the room draws at the kill (its row's
  // "Score" is 0), which prices such a kill for the odds; 0: the room draws none for it.
  virtual int32_t drawn_score(int32_t /*kind*/) const { return 0; }
};

// Registers the rules of the room with this "RoomID" (or of every room of this
// "RoomType"). False, logged, when that room or type has rules of another class already:
// the first stay; rules of the same class again change nothing.
bool register_room_rules(int32_t room_id, std::shared_ptr<const room_rules> rules);
bool register_room_type_rules(int32_t room_type, std::shared_ptr<const room_rules> rules);
// The rules registered for this RoomID; null without any (the room binds nothing).
std::shared_ptr<const room_rules> registered_room_rules(int32_t room_id);

// The rules of one room: those of its id and those of its type, both asked. A step that
// one rule decides alone (the enter rate, the kill's item, the notice key) takes the
// RoomID's rules when the room has its own, else the RoomType's; a room's "no" to a step
// wins over its type's "yes".
class room_rules_set {
 public:
  room_rules_set(const room_rules& by_id, const room_rules& by_type, bool own_rules)
      : by_id_(by_id), by_type_(by_type), own_(own_rules ? by_id : by_type) {}
  void apply_point_correction(int32_t room_id, int32_t player_id, int32_t check_type, int32_t check_value) const {
    by_id_.apply_point_correction(room_id, player_id, check_type, check_value);
    by_type_.apply_point_correction(room_id, player_id, check_type, check_value);
  }
  bool announces_boss_countdown() const {
    return by_id_.announces_boss_countdown() || by_type_.announces_boss_countdown();
  }
  void add_kill_quests(fish_space::item_owner& player, const Fish_FishCFGData& fish,
                       const Fish_RoomCFGData& room) const {
    by_id_.add_kill_quests(player, fish, room);
    by_type_.add_kill_quests(player, fish, room);
  }
  bool pays_in_chips() const { return by_id_.pays_in_chips() || by_type_.pays_in_chips(); }
  bool refuses_warheads() const { return by_id_.refuses_warheads() || by_type_.refuses_warheads(); }
  bool feeds_special_boss() const { return by_id_.feeds_special_boss() || by_type_.feeds_special_boss(); }
  bool counts_shot_statistics() const {
    return by_id_.counts_shot_statistics() && by_type_.counts_shot_statistics();
  }
  bool gives_starter_gift() const { return by_id_.gives_starter_gift() || by_type_.gives_starter_gift(); }
  room_rules::enter_rate enter_rate_from() const { return own_.enter_rate_from(); }
  bool take_kill_item(fish_space::item_owner& player, int32_t item_id, fish_space::HitRewardEventData& reward) const {
    return own_.take_kill_item(player, item_id, reward);
  }
  bool splits_golden_fish() const { return by_id_.splits_golden_fish() && by_type_.splits_golden_fish(); }
  bool books_boss_kill_gold() const { return by_id_.books_boss_kill_gold() || by_type_.books_boss_kill_gold(); }
  bool fires_reward_event() const { return by_id_.fires_reward_event() && by_type_.fires_reward_event(); }
  bool counts_kill_quests() const { return by_id_.counts_kill_quests() && by_type_.counts_kill_quests(); }
  bool shots_cost_gold() const { return by_id_.shots_cost_gold() && by_type_.shots_cost_gold(); }
  bool counts_gold_fired_task() const {
    return by_id_.counts_gold_fired_task() && by_type_.counts_gold_fired_task();
  }
  const char* big_kill_notice_key() const {
    const char* key = by_id_.big_kill_notice_key();
    return key ? key : by_type_.big_kill_notice_key();
  }
  bool refuses_seating() const { return by_id_.refuses_seating() || by_type_.refuses_seating(); }
  bool seat_waits(const play::player_identity& player, std::function<void()>& seated) const {
    return by_id_.seat_waits(player, seated) || by_type_.seat_waits(player, seated);
  }
  bool notices_dimensity() const { return by_id_.notices_dimensity() || by_type_.notices_dimensity(); }
  std::optional<double> left_play_seconds(const fish_space::item_owner& player) const {
    const std::optional<double> own = by_id_.left_play_seconds(player);
    return own ? own : by_type_.left_play_seconds(player);
  }
  std::optional<int32_t> seat_dimensity(const fish_space::item_owner& player) const {
    const std::optional<int32_t> own = by_id_.seat_dimensity(player);
    return own ? own : by_type_.seat_dimensity(player);
  }
  std::optional<int32_t> seat_point(const fish_space::item_owner& player) const {
    const std::optional<int32_t> own = by_id_.seat_point(player);
    return own ? own : by_type_.seat_point(player);
  }
  bool boss_info(fish_space::item_owner& player, int32_t& score, int32_t& rate) const {
    return by_id_.boss_info(player, score, rate) || by_type_.boss_info(player, score, rate);
  }
  int32_t drawn_score(int32_t kind) const {
    const int32_t own = by_id_.drawn_score(kind);
    return own != 0 ? own : by_type_.drawn_score(kind);
  }

 private:
  const room_rules& by_id_;
  const room_rules& by_type_;
  const room_rules& own_;
};

// The rules of the room of this row; of this RoomID through its Fish_RoomCFG row (its id
// alone without a row).
room_rules_set rules_of_room(const Fish_RoomCFGData& row);
room_rules_set rules_of_room(int32_t room_id);
// The rules of the room of the player's table; the default rules outside a table
// (player/player_room_rules.cpp).
room_rules_set rules_of_player(const play::player_seat& player);
// The default rules, of a player at no table.
room_rules_set rules_outside_rooms();

}  // namespace play
