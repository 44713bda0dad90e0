// The south-sea treasure hunt's records: a player's hunt record (TreasureHuntPlayer, one
// document of treasureHuntPlayer keyed by "playerId") with its room list, and its
// collection. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>

#include "game_brinemor/base/saved_rows.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the game database.
extern const std::string tbl_treasureHuntPlayer;

namespace fish_treasure_hunt {

// One room of the list: {roomId, curState}; curState 0 not entered, else the entry way.
class TreasureHuntRoom : public fish_space::row_object, public EnableObjPool<TreasureHuntRoom> {
 public:
  enum : std::size_t { roomId, curState };
  TreasureHuntRoom();
};

// The rooms the player has ever entered, in order of first entry, written whole.
class TreasureHuntRoomArray : public game_object_array, public EnableObjPool<TreasureHuntRoomArray> {
 public:
  std::string get_array_name() override { return "roomList"; }
  std::string get_id_name() override { return "roomId"; }
  boost::shared_ptr<game_object> create_game_object(int32_t id) override;
  bool always_full() override { return true; }
};

// A player's hunt record. It is usable once its stored document was read (loaded); a new
// player's record is loaded with its defaults.
class TreasureHuntPlayer : public game_object, public EnableObjPool<TreasureHuntPlayer> {
 public:
  TreasureHuntPlayer() { init_game_object(); }
  void init_game_object() override;

  static bson_doc query_of(int32_t player_id) { return bson_doc().add("playerId", player_id); }

  // Reads the player's document through the game database's worker (at once without one).
  // At the answer the record is loaded (a document filled it, or none was stored), or, when
  // the read failed, not loaded and load may be asked again. Nothing runs once the record
  // is gone.
  void load(int32_t player_id);
  bool is_loaded() const { return state_ == loaded; }
  bool is_loading() const { return state_ == loading; }
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing when none changed.
  // A write the database refuses marks its fields again and runs `refused` (on the game
  // thread, while the record lives). False when the write was refused at once.
  bool save(std::function<void()> refused = {});

  // The room's curState; 0 for a room never entered.
  int32_t getRoomState(int32_t room_id) const;
  // Sets the room's curState, appending the room at its first entry; the list is marked.
  void setRoomState(int32_t room_id, int32_t state);

  int32_t playerId = 0;
  boost::shared_ptr<field_array> roomListField;
  boost::shared_ptr<TreasureHuntRoomArray> roomList;
  boost::shared_ptr<Tfield<int>> enterCount;
  boost::shared_ptr<Tfield<int>> treasureCount;

 private:
  enum residency { unread, loading, loaded };
  residency state_ = unread;
  alive_guard alive_;
};

}  // namespace fish_treasure_hunt
