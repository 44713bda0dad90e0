// DragonGradeSys: the server-wide system of the dragon special rooms (type id 20), created by
// GlobalSysMgr::init. It takes the room's point corrections and keeps the players' dragon-
// palace records that the exchange stone adds exchanges to. Host's calling thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_dragon_grade {

// A player's dragon-palace record.
struct DragonPlayer {
  int32_t dimensity = 0;
  // Exchanges granted beyond the day's own.
  int32_t exchange_count_ex = 0;
  void addExchangeCountEx() { ++exchange_count_ex; }
};

class DragonGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(20)

 public:
  // Registers the rules of rooms 5 and 7.
  void init() override;
  // Registers the rules of the dragon rooms' RoomType 3 (the feature's registration hook).
  static void register_type_rules();

  // The player's record; empty when none is kept.
  boost::shared_ptr<DragonPlayer> findPlayer(int32_t player_id) const {
    auto found = players_.find(player_id);
    return found == players_.end() ? boost::shared_ptr<DragonPlayer>() : found->second;
  }
  // The player's record, made when none is kept.
  boost::shared_ptr<DragonPlayer> addPlayer(int32_t player_id) {
    boost::shared_ptr<DragonPlayer>& kept = players_[player_id];
    if (!kept) kept = boost::make_shared<DragonPlayer>();
    return kept;
  }

 private:
  std::map<int32_t, boost::shared_ptr<DragonPlayer>> players_;
};

}  // namespace fish_dragon_grade
