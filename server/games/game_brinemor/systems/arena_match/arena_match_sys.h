// ArenaMatchSys: the server-wide system of the arena match (type id 3), created by
// GlobalSysMgr::init. It keeps every player's arena record (the player's arena proxy) for
// the life of the process, sells the shots of a match from the record's bullets and closes
// the match when the last bullet has landed. The fire road reaches it through the arena
// proxy's checkFire and onBulletUsed. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

#include "game_brinemor/base/game_system.h"

namespace fish_space {
class logic_player;
class FishPlayerArenaMatchProxy;
}  // namespace fish_space

class ArenaMatchSys : public game_sys_base {
  GAME_SYS_TYPE(3)

 public:
  using record_ptr = boost::shared_ptr<fish_space::FishPlayerArenaMatchProxy>;

  // The current match; 0 or less while the arena is closed.
  int32_t getCurMatch() const { return cur_match_; }
  void setCurMatch(int32_t match) { cur_match_ = match; }

  // Registers the arena room's rules (RoomID 11); run by its feature's registration hook.
  static void register_rules();

  // The kept record of the player id; empty when none.
  record_ptr findPlayer(int32_t player_id) const;
  // The player's record, made on first need: loaded from the database (nothing stored
  // leaves it fresh), the player's id, nickname, VIP level, head and frame copied in, and
  // the day reset when "genTime" is not today's midnight. Empty without a host player.
  record_ptr getPlayer(fish_space::logic_player& player);

  // A shot: 2 while the arena is closed, without a record or with no bullet left; else
  // one bullet is taken and 1.
  int32_t useBullet(fish_space::logic_player* player, bool violent);
  // After a shot, while open and with a record: the shot's cannon rate and count are
  // added; when no bullet is left or in flight the match closes (settlement, day and
  // week points, store).
  void onBulletUsed(fish_space::logic_player* player);

 private:
  int32_t cur_match_ = 0;
  std::map<int32_t, record_ptr> players_;
};
