// mini_game_mgr: the shape of the player's trigger-fish games that keep the trigger request
// of every kill of their trigger fish (kTriggerFishType and the game's own kind,
// Game::kTriggerKind) and open no game, so that every lottery is refused. Each is a
// per-player system, taken from its pool by create_player_systems. subscribe_trigger_kills
// hands those kills to the games, and to the dice game and the egg treasure, which open
// theirs. Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

// The Fish_FishCFG "Type" of the trigger fish.
inline constexpr int32_t kTriggerFishType = 13;

// Game derives from mini_game_mgr<Game, Request> and gives kTriggerKind and
// trigger(rate, point), which makes a kill's bullet rate and point-kill state its
// tryTrigger.
template <class Game, class Request>
class mini_game_mgr : public EnableObjPool<Game>, public game_sys_base {
 public:
  using trigger_request = Request;
  static constexpr int32_t kTriggerType = kTriggerFishType;

  // Every request kept, oldest first.
  const std::vector<Request>& trigger_requests() const { return requests_; }

 protected:
  void keep_request(const Request& request) { requests_.push_back(request); }

 private:
  std::vector<Request> requests_;
};

// Subscribes, once for every player, the kills of the three games' trigger fish (each
// asks the killer's game with the bullet's rate and whether it was a point kill), the
// flood dragon's kill in the dragon palace (play::flood_dragon_killed, which opens the
// killer's draw) and the table left, which finishes the dice game, the shells, the egg
// and the flood dragon of the player (finishNow, in that order;
// play::table_left::finish_mini_games). Later calls do nothing.
void subscribe_trigger_kills();
