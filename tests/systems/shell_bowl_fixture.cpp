/*
 * Sets the stage for shell and bowl tests: the games' two record collections are emptied and three
 * config tables copied before a test, and the copies are written back after it, so a test may edit
 * rows freely. Kills go straight to the fish's drop and time passes through the player's
 * heartbeat, while payouts are read back from the host's recorded changes. A stored score pool has
 * to be in place before the player is seated, because seating reads it.
 */
#include "shell_bowl_fixture.h"

#include <ctime>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "host/host_records.h"
#include "services.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_names.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"

namespace shell_bowl_test {

void ShellBowlTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/mini_games/");
  GlobalSysMgr::get_instance()->init();  // the features' player subscriptions
}

void ShellBowlTest::SetUp() {
  HitTest::SetUp();
  world.clear_game(tbl_brinemorKsScore);
  world.clear_log(tbl_pumpTreasureBowl);
  shells_ = Fish_ShellCFG::instance()->getMapData();
  shell_items_ = Fish_ShellItemCFG::instance()->getMapData();
  bowls_ = Fish_FishChuBaoCFG::instance()->getMapData();
}

void ShellBowlTest::TearDown() {
  HitTest::TearDown();
  Fish_ShellCFG::instance()->getMapData() = shells_;
  Fish_ShellItemCFG::instance()->getMapData() = shell_items_;
  Fish_FishChuBaoCFG::instance()->getMapData() = bowls_;
}

void ShellBowlTest::reseat() {
  if (player) {
    player->leave_table(false);
    lobby->player_leave(kPlayerId);
    player.reset();
  }
  // Cleared after the leave, since leaving ends a running shell game and sends its result, which
  // the next case would otherwise count as its own.
  host.clear_records();
  seat(hit_test::kPlainRoom);
}

void ShellBowlTest::kill(int32_t kind, int32_t rate, uint8_t buff_state) {
  const fish_space::fish_ptr fish = make_fish(kind);
  const auto bullet = make_bullet(fish_space::logic_bullet::kOrdinary, rate);
  fish_space::HitRewardEventData reward;
  reward.buff_state = buff_state;
  if (fish && bullet) fish->get_drop(bullet, &reward, player.get(), false);
}

logic_table& ShellBowlTest::table() const { return static_cast<logic_table&>(*room().get_tables().at(1)); }

void ShellBowlTest::tick(int seconds) {
  for (int i = 0; i < seconds; ++i) player->heartbeat(1.0);
}

std::vector<int64_t> ShellBowlTest::gold_paid(int32_t reason) const {
  std::vector<int64_t> paid;
  for (const host::host_change& change : host_player->changes())
    if (change.operation == "change_gold" && change.reason == reason) paid.push_back(change.amount);
  return paid;
}

void ShellBowlTest::store_score_pool(int32_t pool) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                              .add("playerId", static_cast<int32_t>(kPlayerId))
                                              .add("moneyType", 1)
                                              .add("playerScorePool", pool)
                                              .add("deadTime", bson_date{(now + 3600) * 1000})
                                              .add("LastModifyTime", bson_date{now * 1000}));
}

}  // namespace shell_bowl_test
