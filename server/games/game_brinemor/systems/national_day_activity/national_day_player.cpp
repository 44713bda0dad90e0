/*
 * Declares the record's fields with game_object and writes the changed ones as one upsert keyed by
 * the player id. The exchange counts take a second path: a check_map holds them with its own
 * collection and key, and a map field registered under the same name ties it to the record. Call
 * bind before counting, since it gives both the record and the map the player they write for.
 */
#include "game_brinemor/systems/national_day_activity/national_day_player.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/systems/national_day_activity/national_day_activity_records.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/logger.h"

namespace fish_national_day {

namespace {

constexpr const char* kExchangeList = "exchangeCountList";
constexpr const char* kKey = "player_id";

// The cast is unchecked, so the type named at each call has to agree with the e_field_ kind
// registered beside it, as Tfield<double> does with e_field_double.
template <class F>
boost::shared_ptr<F> declared(const boost::shared_ptr<field_base>& field) {
  return boost::static_pointer_cast<F>(field);
}

}  // namespace

void NationalDayPlayer::init_game_object() {
  rechargeValue = declared<Tfield<int>>(regedit_tfield(e_field_int32, "rechargeValue"));
  consumeCount = declared<Tfield<int>>(regedit_tfield(e_field_int32, "consumeCount"));
  playTime = declared<Tfield<double>>(regedit_tfield(e_field_double, "playTime"));
  player_id = declared<Tfield<int>>(regedit_tfield(e_field_int32, kKey));
  lotteryCount = declared<Tfield<int>>(regedit_tfield(e_field_int32, "lotteryCount"));
  exchanges_ = boost::make_shared<fish_space::check_map>(kExchangeList);
  exchanges_->set_collection(tbl_national_day_activity);
  exchanges_->set_key_name(kKey);
  exchangeField_ = regedit_map(kExchangeList, exchanges_);
}

bson_doc NationalDayPlayer::query_of(int32_t player_id) { return bson_doc().add(kKey, player_id); }

void NationalDayPlayer::bind(int32_t id) {
  player_id->set(id);
  exchanges_->set_key_value(id);
}

void NationalDayPlayer::countExchange(int32_t exchange_id) {
  (void)exchanges_->set_check(exchange_id, 1);
  exchangeField_->set_changed(true);
}

void NationalDayPlayer::clearExchangeCounts() {
  exchanges_->clear();
  exchangeField_->set_changed(true);
}

bool NationalDayPlayer::save() {
  if (!is_changed()) return true;
  db_game* db = db_game::get_instance();
  if (!save_set(*db, tbl_national_day_activity, query_of(get_player_id()), false)) {
    get_logger()->errorFmt("NationalDayPlayer::save %d: %s", get_player_id(), db->get_last_error().c_str());
    return false;
  }
  // Reached after a successful write alone; the failure path returns false before it.
  set_changed(false);
  return true;
}

}  // namespace fish_national_day
