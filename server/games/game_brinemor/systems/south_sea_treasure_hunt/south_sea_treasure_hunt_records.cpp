/*
 * Maps a player's hunt record to its database document and back. load moves the record from unread
 * through loading to loaded, or back to unread when the read fails; save sends only changed fields
 * and marks them again if the database refuses. Both answers arrive through callbacks that first
 * check the record still exists. Room states live in an array field that setRoomState has to mark
 * by hand.
 */
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"

#include <optional>
#include <utility>

#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"

const std::string tbl_treasureHuntPlayer = "treasureHuntPlayer";

namespace fish_treasure_hunt {

namespace {

// The order must match the enum in TreasureHuntRoom, whose values are used as indexes into these
// rows.
const fish_space::saved_row kRoomRows[] = {
    {"roomId", e_field_int32, nullptr},
    {"curState", e_field_int32, nullptr},
};

}  // namespace

TreasureHuntRoom::TreasureHuntRoom() : row_object(kRoomRows, std::size(kRoomRows)) {}

boost::shared_ptr<game_object> TreasureHuntRoomArray::create_game_object(int32_t id) {
  boost::shared_ptr<TreasureHuntRoom> room = TreasureHuntRoom::create();
  if (room) room->set_int(TreasureHuntRoom::roomId, id);
  return room;
}

void TreasureHuntPlayer::init_game_object() {
  roomList = TreasureHuntRoomArray::create();
  roomListField = regedit_array("roomList", roomList);
  enterCount = boost::static_pointer_cast<Tfield<int>>(regedit_tfield(e_field_int32, "enterCount"));
  treasureCount = boost::static_pointer_cast<Tfield<int>>(regedit_tfield(e_field_int32, "treasureCount"));
}

void TreasureHuntPlayer::load(int32_t player_id) {
  playerId = player_id;
  state_ = loading;
  // The answer can come after the player has left and the record is destroyed, so the watch is
  // tested before any member is touched.
  auto answer = [this, alive = alive_.watch()](bool ok, const bson_doc& found) {
    if (alive.expired()) return;
    // A document that does not load leaves the defaults, as a new player's record.
    if (ok && !found.empty()) (void)from_bson(found);
    // A failed read returns to unread, not loaded, so that defaults are not taken for the player's
    // data and loadPlayer can ask again.
    state_ = ok ? loaded : unread;
  };
  read_later(*db_game::get_instance(), tbl_treasureHuntPlayer, query_of(player_id), std::nullopt, std::move(answer));
}

bool TreasureHuntPlayer::save(std::function<void()> refused) {
  const bson_doc fields = peek_bson(false);
  if (fields.empty()) {
    set_changed(false);
    return true;
  }
  // Marks are cleared before the write is handed over, so a change made while it is under way is
  // marked anew and goes out with the next save.
  mark_saved(false);
  auto on_refused = [this, alive = alive_.watch(), refused = std::move(refused)](const bson_doc& update) {
    if (alive.expired()) return;
    if (std::optional<bson_elem> set = update.get("$set"); set && set->type() == BSON_TYPE_DOCUMENT) {
      mark_again(set->sub_doc());
    }
    if (refused) refused();
  };
  const bson_doc query = query_of(playerId);
  return write_through(*db_game::get_instance(), db_worker::document_key(tbl_treasureHuntPlayer, query),
                       db_worker::write{db_worker::write::kind::update, tbl_treasureHuntPlayer, query,
                                        bson_doc().add("$set", fields), true},
                       std::move(on_refused));
}

// A room missing from the list and a room whose hunt is finished both give 0, so callers cannot
// tell them apart.
int32_t TreasureHuntPlayer::getRoomState(int32_t room_id) const {
  const auto room = boost::static_pointer_cast<TreasureHuntRoom>(roomList->find_obj(room_id));
  return room ? static_cast<int32_t>(room->get_int(TreasureHuntRoom::curState)) : 0;
}

void TreasureHuntPlayer::setRoomState(int32_t room_id, int32_t state) {
  auto room = boost::static_pointer_cast<TreasureHuntRoom>(roomList->find_obj(room_id));
  if (!room) {
    room = TreasureHuntRoom::create();
    room->set_int(TreasureHuntRoom::roomId, room_id);
    (void)roomList->add_obj(room);
  }
  room->set_int(TreasureHuntRoom::curState, state);
  // The room object is changed in place, so the list field is marked here for the next save to
  // include it.
  roomListField->set_changed(true);
}

}  // namespace fish_treasure_hunt
