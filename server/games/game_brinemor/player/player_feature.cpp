// What the player brings to the module as a feature (base/feature.h): the per-player
// system set every logic_player creates, and the play-event subscriptions of its
// statistics (shots, progress steps) and its score pool (a seat taken, a table left).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/benefits_records.h"
#include "game_brinemor/player/drop_rate_mgr.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/turret/turret_mgr.h"

namespace {

// The seat and step subscriptions, made by the start-up.
void subscribe_player_events(const feature_setup&) {
  KillAndSendScoreMgr::subscribe_play_events();
  PlayerStatMgr::subscribe_step_events();
}

}  // namespace

const feature& player_feature() {
  static const system_line systems[] = {
      BRINE_PLAYER_SYSTEM(PlayerStatMgr),        BRINE_PLAYER_SYSTEM(DropRateMgr),
      BRINE_PLAYER_SYSTEM(BenefitsMgr),          BRINE_PLAYER_SYSTEM(KillAndSendScoreMgr),
      BRINE_PLAYER_SYSTEM(PlayerLottery),
      // Last of the player's systems, after the features' own.
      BRINE_PLAYER_SYSTEM_AT(fish_space::TurretMgr, 13), BRINE_PLAYER_SYSTEM_AT(RoomWeightMgr, 14),
  };
  static const std::string* const collections[] = {
      &tbl_pumpPlayAd,
      &tbl_pumpTriggerBrokenGift,
  };
  static const feature declaration{.name = "player",
                                   .player_systems = systems,
                                   .collections = collections,
                                   .init = &subscribe_player_events,
                                   .subscribe_players = &PlayerStatMgr::subscribe_play_events};
  return declaration;
}
