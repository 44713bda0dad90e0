// FreedomMatchSys: the server-wide system of the freedom match (type id 4), created by
// GlobalSysMgr::init. It keeps every player's record of each freedom room (the player's
// freedom proxy there), sells the shots of a match from the record's bullets (two for a
// violent shot) and settles the match when the last bullet has landed. The fire road
// reaches it through the freedom proxy's checkFire and onBulletUsed. Host's calling
// thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <utility>

#include "game_brinemor/base/game_system.h"

namespace fish_space {
class logic_player;
class FishPlayerFreedomMatchProxy;
}  // namespace fish_space

class FreedomMatchSys : public game_sys_base {
  GAME_SYS_TYPE(4)

 public:
  using record_ptr = boost::shared_ptr<fish_space::FishPlayerFreedomMatchProxy>;
  static constexpr int32_t kReasonOutOfBullets = 1;

  // Registers the rules of the freedom rooms (RoomType 6); run by its feature's
  // registration hook.
  static void register_rules();

  // The kept record of the player in the room; empty when none.
  record_ptr getPlayer(int32_t room_id, int32_t player_id) const;
  // The player's record of the room, made on first need as the arena's is ("roomId"
  // included). Empty without a host player.
  record_ptr getPlayer(fish_space::logic_player& player, int32_t room_id);

  // A shot costs one bullet, a violent one two: 2 without a record for the player's room
  // or with fewer bullets; else the bullets are taken and 1.
  int32_t useBullet(fish_space::logic_player* player, bool violent);
  // After a shot: when the record of the player's room has match time set and no bullet
  // is left or in flight, the match is settled and the player told
  // (packetl2c_freedom_match_end_notify).
  void onBulletUsed(fish_space::logic_player* player);

 private:
  std::map<std::pair<int32_t, int32_t>, record_ptr> players_;
};
