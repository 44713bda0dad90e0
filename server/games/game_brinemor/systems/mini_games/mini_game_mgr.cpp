/*
 * Routes play events to the mini game systems of the player concerned. Kills of trigger fish and
 * bowl fish arrive as fish_killed and are sorted by the fish's config row, a flood dragon comes
 * through its own event with its value, and leaving a table closes what is still running. The
 * handlers keep no state of their own; the subscriptions are made once and serve all players.
 */
#include "game_brinemor/systems/mini_games/mini_game_mgr.h"

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"

namespace {

// A kill of Game's trigger fish asks the killer's game to trigger.
template <class Game>
void on_trigger_kill(play::fish_killed& kill) {
  const Fish_FishCFGData* kind = kill.fish.get_fish_cfg();
  // Each subscribed game is offered the same kill, so an instance lets through only its own type
  // and kind: type 13 with kind 309 passes for DiceGameMgr and is dropped for EggTreasureMgr.
  if (!kind || kind->mType != Game::kTriggerType || kind->mID != Game::kTriggerKind) return;
  const bool point = kill.reward.buff_state == fish_space::kHitStatePointKill;
  if (auto game = play::systems_of(kill.player).get_sys<Game>()) game->trigger(kill.bullet.get_rate(), point);
}

// A kill of a bowl fish fills the killer's bowl.
void on_bowl_kill(play::fish_killed& kill) {
  const Fish_FishCFGData* kind = kill.fish.get_fish_cfg();
  // Bowl fish are told by kind alone, and the kind is passed on because both sizes share one bowl
  // system.
  if (!kind || (kind->mID != TreasureBowlMgr::kSmallBowlKind && kind->mID != TreasureBowlMgr::kBigBowlKind)) return;
  const bool point = kill.reward.buff_state == fish_space::kHitStatePointKill;
  if (auto bowl = play::systems_of(kill.player).get_sys<TreasureBowlMgr>())
    bowl->trigger(kill.bullet.get_rate(), kind->mID, point);
}

// Leaving a table ends the player's running rounds.
void on_table_left(play::table_left& left) {
  const game_sys_mgr& systems = play::systems_of(left.player);
  // The dice, egg and dragon systems look up the player's table themselves when they settle, so
  // these calls have to come while the seat is still held.
  if (auto* dice = systems.peek_sys<DiceGameMgr>()) dice->finishNow();
  if (auto* shells = systems.peek_sys<MysteriousShellMgr>()) shells->finishNow();
  if (auto* egg = systems.peek_sys<EggTreasureMgr>()) egg->finishNow();
  if (auto* dragon = systems.peek_sys<FloodDragonFlyMgr>()) dragon->finishNow();
  // A pending bowl is paid while the player still sits.
  if (auto* bowl = systems.peek_sys<TreasureBowlMgr>()) (void)bowl->lottery();
}

// The dragon palace hands a flood dragon's kill to the killer's draw.
void on_flood_dragon_killed(play::flood_dragon_killed& kill) {
  if (auto* dragon = play::systems_of(kill.player).peek_sys<FloodDragonFlyMgr>()) {
    dragon->trigger(kill.dimensity, kill.bullet_rate, kill.point_kill);
  }
}

}  // namespace

void subscribe_trigger_kills() {
  static play::subscriptions held;
  // A second set of subscriptions would hand the same kill to a game twice, so a filled list ends
  // the call. Being static, the list lives on after the function returns.
  if (held.size() != 0) return;
  (void)held.add(play::subscribe(on_table_left, play::table_left::finish_mini_games));
  (void)held.add(play::subscribe(&on_trigger_kill<MysteriousShellMgr>, play::fish_killed::observe));
  (void)held.add(play::subscribe(&on_trigger_kill<DiceGameMgr>, play::fish_killed::observe));
  (void)held.add(play::subscribe(&on_trigger_kill<EggTreasureMgr>, play::fish_killed::observe));
  (void)held.add(play::subscribe(on_bowl_kill, play::fish_killed::observe));
  (void)held.add(play::subscribe(&on_flood_dragon_killed));
}
