/*
 * Binds a ranking record's members to named database fields and writes the changed ones back.
 * init_game_object registers the fields and must run before a member is used, which the
 * constructor sees to; save builds its query from the player id, so set_player_id has to come
 * before it.
 */
#include "game_brinemor/systems/torpedo_activity/torpedo_player.h"

#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/logger.h"

namespace fish_torpedo_activity {

namespace {

// The cast is unchecked, so the e_field tag passed to regedit_tfield must match F, as
// e_field_int16 goes with short.
template <class F>
boost::shared_ptr<F> declared(const boost::shared_ptr<field_base>& field) {
  return boost::static_pointer_cast<F>(field);
}

}  // namespace

void TorpedoPlayer::init_game_object() {
  // nickName is registered through regedit_string and left out of this count; the first 3 are
  // vipLevel, headid and frameid.
  reserve_scalar_fields(3 + 3 * kKindCount + 1 + kAwardKinds + 1);
  nickName = regedit_string("nickName");
  vipLevel = declared<Tfield<int>>(regedit_tfield(e_field_int32, "vipLevel"));
  headid = declared<Tfield<short>>(regedit_tfield(e_field_int16, "headid"));
  frameid = declared<Tfield<short>>(regedit_tfield(e_field_int16, "frameid"));
  for (std::size_t k = 0; k < kKindCount; ++k) {
    maxCoin[k] = declared<Tfield<long long>>(regedit_tfield(e_field_int64, kTorpedoKinds[k].value_field()));
  }
  for (std::size_t k = 0; k < kKindCount; ++k) {
    useCount[k] = declared<Tfield<int>>(regedit_tfield(e_field_int32, kTorpedoKinds[k].count_field()));
  }
  curRankType = declared<Tfield<signed char>>(regedit_tfield(e_field_int8, "curRankType"));
  for (std::size_t k = 0; k < kKindCount; ++k) {
    topCoin[k] = declared<Tfield<long long>>(regedit_tfield(e_field_int64, kTorpedoKinds[k].top_field()));
  }
  for (std::size_t k = 0; k < kAwardKinds; ++k) {
    guaranteed[k] = declared<Tfield<signed char>>(regedit_tfield(e_field_int8, award_field(k)));
  }
  weekCoin = declared<Tfield<long long>>(regedit_tfield(e_field_int64, week_coin_field()));
}

bson_doc TorpedoPlayer::query_of(int32_t player_id) { return bson_doc().add("playerId", player_id); }

bool TorpedoPlayer::save() {
  if (!is_changed()) return true;
  db_game* db = db_game::get_instance();
  if (!save_set(*db, tbl_torpedo_activity, query_of(playerId_), false)) {
    get_logger()->errorFmt("TorpedoPlayer::save %d: %s", playerId_, db->get_last_error().c_str());
    return false;
  }
  // The marks are dropped only after a successful write, so a failed save is tried again by the
  // next call.
  set_changed(false);
  return true;
}

}  // namespace fish_torpedo_activity
