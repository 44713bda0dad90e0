// The settlement of one kill of a single hit.
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/lobby/logic_scene.h"
#include "game_brinemor/player/logic_player.h"

bool logic_scene::on_fish_die(const boost::shared_ptr<fish_space::logic_fish>& /*fish*/,
                              const boost::shared_ptr<fish_space::logic_bullet>& /*bullet*/,
                              fish_space::logic_player& /*player*/, fish_space::HitRewardEventData& /*reward*/) {
  return false;
}

void logic_scene::bc_fish_die(const fish_space::logic_fish& /*fish*/, const fish_space::logic_player& /*player*/,
                              const fish_space::HitRewardEventData& /*reward*/) {}

void logic_scene::update_kill_quests(fish_space::logic_player& /*player*/, const Fish_FishCFGData& /*fish_cfg*/) {}
