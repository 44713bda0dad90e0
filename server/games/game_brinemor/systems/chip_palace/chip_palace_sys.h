// ChipPalaceSys: the server-wide system of the chip palace (type id 21), created by
// GlobalSysMgr::init. It keeps the chip-palace record (FishPlayerChipPalaceProxy,
// "brinemorChipPalacePlayer") of every player in the lobby, stored and dropped when he
// leaves (a read answered after he left keeps nothing), and makes it the player's mode
// proxy when he sits in a room of RoomType 2, whose rules its feature's registration hook
// registers. A non-robot's stored record is read through the game database's worker
// when he enters the lobby; a player seated before that answer, or a robot, gets a record
// made at once from his facts, which takes the stored document when it comes unless its
// "weekChip" changed meanwhile. No step waits on the database. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;

namespace fish_space {
class FishPlayerChipPalaceProxy;
}  // namespace fish_space

class bson_doc;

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
  record_ptr findPlayer(int32_t player_id) const;
  // The kept record, else one made at once from the player's facts (nickname, head,
  // gender, robot flag) and kept; its stored document is read through the worker and taken
  // at the answer unless "weekChip" changed meanwhile. Empty for a null player.
  record_ptr getOrCreatePlayer(i_game_player* player);
  // Whether the player's stored record is being read.
  bool isReading(int32_t player_id) const { return reading_.count(player_id) != 0; }

 private:
  void onSeatAsked(play::seat_asked& asked);
  void onTableLeft(play::table_left& left);
  void onPlayerEntered(play::player_entered& entered);
  void onPlayerLeft(play::player_left& left);

  // Reads the stored document of the player id; at the answer a kept record takes it (as
  // adoptStored says), else a record made from it is kept.
  void startRead(i_game_player& host);
  void adoptStored(const record_ptr& kept, const bson_doc& stored, i_game_player* host);
  // Copies the host's facts into the record, each only when it differs.
  static void takeFacts(fish_space::FishPlayerChipPalaceProxy& record, i_game_player& host);

  std::map<int32_t, record_ptr> playerMap_;
  std::set<int32_t> reading_;
  play::subscriptions subscriptions_;
  alive_guard alive_;
};
