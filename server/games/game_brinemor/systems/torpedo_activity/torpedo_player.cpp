#include "game_brinemor/systems/torpedo_activity/torpedo_player.h"

#include <utility>

#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/logger.h"

namespace fish_torpedo_activity {

namespace {

template <class F>
boost::shared_ptr<F> declared(const boost::shared_ptr<field_base>& field) {
  return boost::static_pointer_cast<F>(field);
}

}  // namespace

void TorpedoPlayer::init_game_object() {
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

bool TorpedoPlayer::take_stored(const bson_doc& found) {
  const std::string nick = nickName->get();
  const int vip = vipLevel->get();
  const short head = headid->get();
  const short frame = frameid->get();
  if (!found.empty() && !from_bson(found)) {
    get_logger()->errorFmt("TorpedoPlayer %d: the stored record does not load, its defaults kept", playerId_);
  }
  set_if_changed(*nickName, nick);
  set_if_changed(*vipLevel, vip);
  set_if_changed(*headid, head);
  set_if_changed(*frameid, frame);
  loaded_ = true;
  loading_ = false;
  std::vector<step> waiting = std::move(waiting_);
  waiting_.clear();
  for (step& s : waiting) s(*this);
  return !waiting.empty();
}

void TorpedoPlayer::when_loaded(step s) {
  if (loaded_) {
    s(*this);
    return;
  }
  waiting_.push_back(std::move(s));
}

bool TorpedoPlayer::save() {
  if (!loaded_ || !is_changed()) return true;
  db_game* db = db_game::get_instance();
  if (!save_set(*db, tbl_torpedo_activity, query_of(playerId_), false)) {
    get_logger()->errorFmt("TorpedoPlayer::save %d: %s", playerId_, db->get_last_error().c_str());
    return false;
  }
  set_changed(false);
  return true;
}

}  // namespace fish_torpedo_activity
