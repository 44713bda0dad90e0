// What the table mini-games bring to the module (base/feature.h): the per-player systems
// of the mysterious shells, the dice game, the egg treasure, the treasure bowl and the
// flood-dragon flight, their packet family, their log collections, the trigger-fish
// kills of the first three, the dragon palace's flood dragon and the table left that
// finishes the running rounds.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"
#include "game_brinemor/systems/mini_games/mini_game_mgr.h"
#include "game_brinemor/systems/mini_games/mini_games_packets.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"

const feature& mini_games_feature() {
  static const system_line systems[] = {
      BRINE_PLAYER_SYSTEM(MysteriousShellMgr), BRINE_PLAYER_SYSTEM(DiceGameMgr),
      BRINE_PLAYER_SYSTEM(EggTreasureMgr),     BRINE_PLAYER_SYSTEM(TreasureBowlMgr),
      BRINE_PLAYER_SYSTEM(FloodDragonFlyMgr),
  };
  static const std::string* const collections[] = {
      &tbl_pumpDiceGame,
      &tbl_pumpShellGame,
      &tbl_pumpTreasureBowl,
  };
  static const char* const tables[] = {"Fish_ShellCFG", "Fish_ShellItemCFG", "Fish_FishChuBaoCFG"};
  static const feature declaration{.name = "mini_games",
                                   .player_systems = systems,
                                   .packets = &mini_games_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .subscribe_players = &subscribe_trigger_kills};
  return declaration;
}
