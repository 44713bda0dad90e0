#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"

namespace {

constexpr int32_t kEggTriggerType = 13;
constexpr int32_t kEggTriggerKind = 26;

void on_egg_fish_killed(play::fish_killed& kill) {
  const Fish_FishCFGData* kind = kill.fish.get_fish_cfg();
  if (!kind || kind->mType != kEggTriggerType || kind->mID != kEggTriggerKind) return;
  const int32_t rate = kill.bullet.get_rate();
  const bool point = kill.reward.buff_state == fish_space::kHitStatePointKill;
  if (auto game = kill.player.get_sys<EggTreasureMgr>()) game->tryTrigger(rate, point);
}

}  // namespace

void EggTreasureMgr::subscribe_play_events() {
  static play::subscriptions held;
  (void)held.add(play::subscribe(on_egg_fish_killed, play::fish_killed::observe));
}
