// mini_game_mgr: the shape of the player's trigger-fish games (the mysterious shells, the
// dice game, the egg treasure). Each is a per-player system, taken from its pool by
// create_player_systems, that keeps the trigger request of every kill of its trigger fish
// ("Type" 13 and the game's own kind, Game::kTriggerKind) and opens no game, so that
// every lottery is refused. subscribe_trigger_kills hands those kills to the games.
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

// Game derives from mini_game_mgr<Game, Request> and gives kTriggerKind and
// trigger(rate, point), which makes a kill's bullet rate and point-kill state its
// tryTrigger.
template <class Game, class Request>
class mini_game_mgr : public EnableObjPool<Game>, public game_sys_base {
 public:
  using trigger_request = Request;
  static constexpr int32_t kTriggerType = 13;

  // Every request kept, oldest first.
  const std::vector<Request>& trigger_requests() const { return requests_; }

 protected:
  void keep_request(const Request& request) { requests_.push_back(request); }

 private:
  std::vector<Request> requests_;
};

// Subscribes, once for every player, the kills of the three games' trigger fish (each
// asks the killer's game with the bullet's rate and whether it was a point kill) and the
// table left, which finishes the dice game, the shells and the flood dragon of the player
// (finishNow, in that order; play::table_left::finish_mini_games). Later calls do nothing.
void subscribe_trigger_kills();
