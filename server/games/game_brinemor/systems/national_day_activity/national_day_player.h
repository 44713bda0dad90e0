// NationalDayPlayer: a player's national-day record, one document of national_day_activity
// keyed by "player_id": "rechargeValue" and "consumeCount" (the recharge and shot gold
// counted under activity 190720), "playTime" (seconds cached while open), "player_id",
// "lotteryCount" (shown, never changed here) and "exchangeCountList" (exchanges made per
// exchange id since the last daily reset, written through its own updates once bound).
// Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/player/check_map.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_national_day {

class NationalDayPlayer : public game_object, public EnableObjPool<NationalDayPlayer> {
 public:
  NationalDayPlayer() { init_game_object(); }
  void init_game_object() override;

  // {"player_id": id}.
  static bson_doc query_of(int32_t player_id);
  // Sets "player_id" (marked, so that the first store writes it) and binds the exchange
  // counts to the player's document.
  void bind(int32_t player_id);
  int32_t get_player_id() const { return player_id->get(); }

  // The exchanges made of the id since the last reset; 0 when none.
  int32_t exchangeCount(int32_t exchange_id) const { return exchanges_->get_check(exchange_id); }
  // One exchange of the id more, written at once.
  void countExchange(int32_t exchange_id);
  // Forgets every count; the next store writes the empty list.
  void clearExchangeCounts();

  // Writes the changed fields ("$set", upsert, by "player_id"); nothing when none changed.
  // False when the write failed (logged).
  bool save();

  boost::shared_ptr<Tfield<int>> rechargeValue;
  boost::shared_ptr<Tfield<int>> consumeCount;
  boost::shared_ptr<Tfield<double>> playTime;
  boost::shared_ptr<Tfield<int>> player_id;
  boost::shared_ptr<Tfield<int>> lotteryCount;

 private:
  boost::shared_ptr<fish_space::check_map> exchanges_;
  boost::shared_ptr<field_map> exchangeField_;
};

}  // namespace fish_national_day
