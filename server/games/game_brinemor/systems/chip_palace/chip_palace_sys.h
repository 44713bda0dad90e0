// ChipPalaceSys: the server-wide system of the chip palace (type id 21), created by
// GlobalSysMgr::init. It keeps the chip-palace record (FishPlayerChipPalaceProxy,
// "brinemorChipPalacePlayer") of every player in the lobby, stored and dropped when he
// leaves (a read answered after he left keeps nothing), and makes it the player's mode
// proxy when he sits in a room of RoomType 2, whose rules its feature's registration hook
// registers. The records are kept in the ranked rooms' read-through cache
// (grade::record_cache): a non-robot's stored record is read through the game database's
// worker when he enters the lobby; a player seated before that answer, or a robot, gets a
// record made at once from his facts, which takes the stored document when it comes unless
// its "weekChip" changed meanwhile. No step waits on the database. Host's calling thread
// only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/systems/grade_room.h"

class i_game_player;

class ChipPalaceSys : public game_sys_base {
  GAME_SYS_TYPE(21)

 public:
  using record_ptr = boost::shared_ptr<fish_space::FishPlayerChipPalaceProxy>;

  // The statistics kind of a seat in the palace (no writer keeps it).
  static constexpr int32_t kStatKind = 45;
  static constexpr int32_t kSeatAdmitted = 1;
  static constexpr int32_t kSeatRefused = 0;

  ChipPalaceSys();
  ~ChipPalaceSys() override;

  // Subscribes the seat answer, the table's leave and the lobby's entry and leave (again
  // on every call).
  void init() override;

  // Registers the rules of the rooms of RoomType 2; run by its feature's registration hook.
  static void register_rules();

  // The kept record of the player id; empty when none.
  record_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // The kept record, else one made at once from the player's facts (nickname, head,
  // gender, robot flag) and kept; its stored document is read through the worker and taken
  // at the answer unless "weekChip" changed meanwhile. Empty for a null player.
  record_ptr getOrCreatePlayer(i_game_player* player);
  // Whether the player's stored record is being read.
  bool isReading(int32_t player_id) const { return cache_.reading(player_id); }

 private:
  void onSeatAsked(play::seat_asked& asked);
  void onTableLeft(play::table_left& left);
  void onPlayerEntered(play::player_entered& entered);
  void onPlayerLeft(play::player_left& left);

  // The cache's rules: a stored document read into a record with the facts of the host
  // it was asked for; a record made meanwhile takes it unless its "weekChip" changed.
  grade::record_cache<fish_space::FishPlayerChipPalaceProxy, record_ptr>::rules cacheRules();
  // The host player as the lobby holds it, whose facts a read's answer takes.
  void askFor(i_game_player& host);
  // Copies the host's facts into the record, each only when it differs.
  static void takeFacts(fish_space::FishPlayerChipPalaceProxy& record, i_game_player& host);

  grade::record_cache<fish_space::FishPlayerChipPalaceProxy, record_ptr> cache_{cacheRules()};
  std::map<int32_t, boost::weak_ptr<i_game_player>> asked_for_;
  play::subscriptions subscriptions_;
};
